"""Prints the seconds that xlwt takes to write the persons of a database as an .xls workbook: one row a
person, the values as they are stored (text as text, numbers as numbers). The rows are read first and
not timed.

Usage: xlwt_write.py DB OUT.xls
"""
import sqlite3
import sys
import time

import xlwt

con = sqlite3.connect(sys.argv[1])
cur = con.execute("SELECT * FROM 人表 ORDER BY rowid")
header = [d[0] for d in cur.description]
rows = cur.fetchall()
start = time.perf_counter()
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("Sheet1")
for c, name in enumerate(header):
    sheet.write(0, c, name)
for r, row in enumerate(rows, start=1):
    out = sheet.row(r)
    for c, v in enumerate(row):
        if v is not None:
            out.write(c, v)
book.save(sys.argv[2])
print(f"{time.perf_counter() - start:.6f}")
