# Writes the five sheet templates (*.qvd): Office Open XML word-processing packages made for Qorvale.
# Each is a clean A4 page with a title and one table of one column; the program puts pictures into
# the picture rows and text into the caption and phone rows. A picture row's height and the cell's
# width are the box the program fits a picture into (1 mm kept free), so:
#   sfz: cards print at their real size, 85.6 by 54 mm (rows of 55 mm);
#   dbz, hkb, cjz: a certificate page fills half a page (rows of 108 mm);
#   szz: three event photos on one page (rows of 70 mm).
# Run: python3 make_templates.py  (writes the files beside this script)
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TWIPS_PER_MM = 1440 / 25.4
WIDTH = round(170 * TWIPS_PER_MM)  # 17 cm of text width on A4 with 2 cm margins

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Default Extension="jpeg" ContentType="image/jpeg"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>
</Types>"""

PACKAGE_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>"""

DOCUMENT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>"""

STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
<w:docDefaults>
<w:rPrDefault><w:rPr><w:rFonts w:ascii="SimSun" w:eastAsia="SimSun" w:hAnsi="SimSun" w:cs="SimSun"/><w:sz w:val="24"/><w:szCs w:val="24"/><w:lang w:val="en-US" w:eastAsia="zh-CN"/></w:rPr></w:rPrDefault>
<w:pPrDefault><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>
</w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>
<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>
</w:styles>"""


def paragraph(text, size=24, bold=False, after=0):
    rpr = f'<w:rPr>{"<w:b/>" if bold else ""}<w:sz w:val="{size}"/><w:szCs w:val="{size}"/></w:rPr>'
    run = f"<w:r>{rpr}<w:t xml:space=\"preserve\">{text}</w:t></w:r>" if text else ""
    return f'<w:p><w:pPr><w:jc w:val="center"/><w:spacing w:before="0" w:after="{after}"/>{rpr}</w:pPr>{run}</w:p>'


def row(height_mm, text, size=21):
    height = round(height_mm * TWIPS_PER_MM)
    return (f'<w:tr><w:trPr><w:cantSplit/><w:trHeight w:val="{height}" w:hRule="exact"/><w:jc w:val="center"/></w:trPr>'
            f'<w:tc><w:tcPr><w:tcW w:w="{WIDTH}" w:type="dxa"/><w:vAlign w:val="center"/></w:tcPr>'
            f"{paragraph(text, size)}</w:tc></w:tr>")


def document(title, rows):
    borders = "".join(f'<w:{side} w:val="single" w:sz="4" w:space="0" w:color="808080"/>'
                      for side in ("top", "left", "bottom", "right", "insideH", "insideV"))
    table = (f'<w:tbl><w:tblPr><w:tblW w:w="{WIDTH}" w:type="dxa"/><w:jc w:val="center"/><w:tblBorders>{borders}</w:tblBorders>'
             f'<w:tblLayout w:type="fixed"/></w:tblPr><w:tblGrid><w:gridCol w:w="{WIDTH}"/></w:tblGrid>'
             + "".join(row(h, t) for h, t in rows) + "</w:tbl>")
    return f"""<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">
<w:body>{paragraph(title, 36, True, 240)}{table}{paragraph("")}
<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1134" w:right="1134" w:bottom="1134" w:left="1134" w:header="567" w:footer="567" w:gutter="0"/></w:sectPr>
</w:body></w:document>"""


CARD, PAGE, EVENT, CAPTION, PHONE = 55, 108, 70, 8, 10
SHEETS = {
    "sfz.qvd": ("身份证、银行卡复印件",
                [(CARD, "（身份证正面）"), (CAPTION, "身份证正面"), (CARD, "（身份证背面）"), (CAPTION, "身份证背面"),
                 (CARD, "（银行卡）"), (PHONE, "电话号码：")]),
    "dbz.qvd": ("低保证复印件", [(PAGE, "（低保证页一）"), (CAPTION, "低保证页一"), (PAGE, "（低保证页二）"), (CAPTION, "低保证页二")]),
    "hkb.qvd": ("户口本复印件", [(PAGE, "（户口本户主页）"), (CAPTION, "户口本户主页"), (PAGE, "（户口本个人页）"), (CAPTION, "户口本个人页")]),
    "cjz.qvd": ("残疾证复印件", [(PAGE, "（残疾证页一）"), (CAPTION, "残疾证页一"), (PAGE, "（残疾证页二）"), (CAPTION, "残疾证页二")]),
    "szz.qvd": ("事件照片", [(EVENT, "（事前照片）"), (CAPTION, "事前照片"), (EVENT, "（事中照片）"), (CAPTION, "事中照片"),
                         (EVENT, "（事后照片）"), (CAPTION, "事后照片")]),
}

for name, (title, rows) in SHEETS.items():
    with zipfile.ZipFile(os.path.join(HERE, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part, data in (("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", PACKAGE_RELS),
                           ("word/document.xml", document(title, rows)), ("word/_rels/document.xml.rels", DOCUMENT_RELS),
                           ("word/styles.xml", STYLES)):
            info = zipfile.ZipInfo(part, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
