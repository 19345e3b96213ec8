"""Writes the persons of a database as other programs write a sheet: real date cells with a date
format (xlwt for .xls, openpyxl for .xlsx), numbers as numbers, shared strings.

Usage: make_dated_sheets.py DB OUT.xls OUT.xlsx
"""
import datetime
import sqlite3
import sys

import openpyxl
import xlwt

DATES = {"迁入时间", "迁出时间", "更新时间"}


def rows(db):
    con = sqlite3.connect(db)
    cur = con.execute("SELECT * FROM 人表 ORDER BY rowid")
    header = [d[0] for d in cur.description]
    yield header
    for r in cur:
        out = []
        for name, v in zip(header, r):
            if name in DATES and v:
                v = datetime.date.fromisoformat(v)
            out.append(v)
        yield out


def write_xls(db, path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("人表")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    for r, row in enumerate(rows(db)):
        for c, v in enumerate(row):
            if v is None:
                continue
            if isinstance(v, datetime.date):
                sheet.write(r, c, v, date_style)
            else:
                sheet.write(r, c, v)
    book.save(path)


def write_xlsx(db, path):
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("人表")
    for row in rows(db):
        cells = []
        for v in row:
            if isinstance(v, datetime.date):
                cell = openpyxl.cell.WriteOnlyCell(sheet, value=v)
                cell.number_format = "yyyy-mm-dd"
                cells.append(cell)
            else:
                cells.append(v)
        sheet.append(cells)
    book.save(path)


if __name__ == "__main__":
    write_xls(sys.argv[1], sys.argv[2])
    write_xlsx(sys.argv[1], sys.argv[3])
