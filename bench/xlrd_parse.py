"""Prints the seconds that Python's xlrd takes to open an .xls file and read every cell value."""
import sys
import time

import xlrd

start = time.perf_counter()
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    sheet.row_values(r)
print(f"{time.perf_counter() - start:.6f}")
