#!/usr/bin/python3
"""Writes the help document (PDF) from its Markdown source and the program's pictures.

make_manual.py --source HOLTRANE.md --screens DIR --style manual.css --version V --out HOLTRANE.PDF
               [--html OUT.html]

The first line of the source ("# PRODUCT title") makes the cover; "##" headings are chapters,
"###" headings their sections. A paragraph that holds only a picture, ![caption](name.png),
becomes a numbered figure; every picture must be in DIR, so a document that names a picture the
program no longer yields fails to build. The pages are laid out by WeasyPrint (HTML and CSS
paged media): bookmarks from the headings, the table of contents with the page numbers of its
targets, running heads with the chapter, table heads repeated on every page.
"""

import argparse
import datetime
import html
import os
import re
import struct
import sys

import markdown
from weasyprint import CSS, HTML

# The pictures are taken at twice the logical size; they are shown at their logical size
# (1 CSS pixel is 1/96 inch) unless that is wider than the text, which the style limits.
PICTURE_SCALE = 2

# Table cells of at most this many characters are not broken across lines.
SHORT_CELL = 12


def fail(text):
    print("make_manual: " + text, file=sys.stderr)
    sys.exit(1)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + ": not a PNG file")
    return struct.unpack(">II", head[16:24])


def build_date():
    # Reproducible builds set the date from the outside.
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc).date()
    return datetime.date.today()


def japanese_date(day):
    return f"{day.year}年{day.month}月{day.day}日"


def plain(fragment):
    return html.unescape(re.sub(r"<[^>]+>", "", fragment)).strip()


def body_html(source_text, screens):
    """The chapters as HTML, with ids on the headings and the pictures as figures.
    Returns (html, headings, pictures) with headings as (level, id, text)."""
    body = markdown.markdown(
        source_text, extensions=["tables", "sane_lists", "fenced_code"], output_format="html"
    )

    headings = []

    def heading(match):
        level = int(match.group(1))
        ident = f"s{len(headings) + 1}"
        headings.append((level, ident, plain(match.group(2))))
        return f'<h{level} id="{ident}">{match.group(2)}</h{level}>'

    body = re.sub(r"<h([23])>(.*?)</h\1>", heading, body)

    pictures = []

    def figure(match):
        caption = html.unescape(match.group(1))
        name = html.unescape(match.group(2))
        path = os.path.join(screens, name)
        if not os.path.isfile(path):
            fail(f"the picture {name} is not among the program's pictures in {screens}")
        width, _ = png_size(path)
        pictures.append(name)
        number = len(pictures)
        return (
            f'<figure id="fig{number}"><img src="{html.escape(name)}" '
            f'style="width: {width / PICTURE_SCALE:.0f}px" alt="{html.escape(caption)}">'
            f"<figcaption>図 {number}　{html.escape(caption)}</figcaption></figure>"
        )

    body = re.sub(r'<p><img alt="([^"]*)" src="([^"]+)"\s*/?></p>', figure, body)

    # Short cells (keys, button captions) stay on one line; the long ones take the width left.
    def cell(match):
        if len(plain(match.group(3))) > SHORT_CELL:
            return match.group(0)
        return f'<{match.group(1)} class="short"{match.group(2)}>{match.group(3)}</{match.group(1)}>'

    body = re.sub(r"<(td|th)((?: [^>]*)?)>(.*?)</\1>", cell, body, flags=re.S)
    if body.count("<img") != len(pictures):
        fail("a picture stands inside a paragraph; give it a paragraph of its own")
    return body, headings, pictures


def document(source_text, screens, version, day):
    lines = source_text.splitlines()
    if not lines or not lines[0].startswith("# "):
        fail("the source must begin with '# PRODUCT title'")
    product, _, title = lines[0][2:].strip().partition(" ")
    body, headings, pictures = body_html("\n".join(lines[1:]), screens)

    toc = "\n".join(
        f'<li class="toc{level}"><a href="#{ident}">{html.escape(text)}</a></li>'
        for level, ident, text in headings
    )
    full_title = f"{product} {title}"
    page = f"""<!DOCTYPE html>
<html lang="ja">
<head>
<meta charset="utf-8">
<title>{html.escape(full_title)}</title>
<meta name="author" content="{html.escape(product)}">
<meta name="generator" content="{html.escape(product)} {html.escape(version)}">
<meta name="dcterms.created" content="{day.isoformat()}">
</head>
<body>
<section class="cover">
<p class="product">{html.escape(product)}</p>
<h1 class="title">{html.escape(title)}</h1>
<p class="version">バージョン {html.escape(version)}</p>
<p class="date">{japanese_date(day)} 作成</p>
</section>
<nav class="toc">
<h2 class="toc-title">目次</h2>
<ul>
{toc}
</ul>
</nav>
<main>
{body}
</main>
</body>
</html>
"""
    return page, pictures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--screens", required=True)
    parser.add_argument("--style", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--html")
    args = parser.parse_args()

    with open(args.source, encoding="utf-8") as f:
        source_text = f.read()
    page, pictures = document(source_text, args.screens, args.version, build_date())
    if args.html:
        with open(args.html, "w", encoding="utf-8") as f:
            f.write(page)

    # Written beside the target and renamed, so that a failed run leaves no half document.
    partial = args.out + ".part"
    HTML(string=page, base_url=os.path.abspath(args.screens) + os.sep).write_pdf(
        partial, stylesheets=[CSS(filename=args.style)]
    )
    os.replace(partial, args.out)
    print(f"make_manual: {args.out} with {len(pictures)} pictures")


if __name__ == "__main__":
    main()
