"""Prints the seconds that openpyxl takes, in read-only mode, to open an .xlsx file and read every cell
value of its first sheet."""
import sys
import time

import openpyxl

start = time.perf_counter()
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
for row in book.worksheets[0].iter_rows(values_only=True):
    pass
print(f"{time.perf_counter() - start:.6f}")
