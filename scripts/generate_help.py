#!/usr/bin/env python3
"""Generates the help pages from one source file.

usage: generate_help.py <pages.txt> <output folder>

Writes one .htm file per page and help.htm, the start page: it shows the
page named by "?topic=" and, for "?search=1", a search over the page titles.
"""
import html
import os
import re
import sys

LINK = re.compile(r"\[\[([a-z0-9_]+\.htm)\|([^\]]+)\]\]")
STYLE = ("body{font-family:Segoe UI,Tahoma,sans-serif;margin:1.5em;max-width:46em;line-height:1.4}"
         "h1{font-size:1.4em}nav{font-size:.9em;margin-bottom:1em}")


def parse(text):
    pages = []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if line.startswith("@@ "):
            name, title = (part.strip() for part in line[3:].split("|", 1))
            pages.append({"name": name, "title": title, "lines": []})
        elif pages:
            pages[-1]["lines"].append(line)
    return pages


def inline(text):
    out, last = [], 0
    for match in LINK.finditer(text):
        out.append(html.escape(text[last:match.start()]))
        out.append(f'<a href="{match.group(1)}">{html.escape(match.group(2))}</a>')
        last = match.end()
    out.append(html.escape(text[last:]))
    return "".join(out)


def body(lines):
    parts, items, para = [], [], []

    def flush():
        if para:
            parts.append("<p>" + inline(" ".join(para)) + "</p>")
            para.clear()
        if items:
            parts.append("<ul>" + "".join(f"<li>{inline(i)}</li>" for i in items) + "</ul>")
            items.clear()

    for line in lines:
        if not line.strip():
            flush()
        elif line.startswith("- "):
            if para:
                flush()
            items.append(line[2:])
        else:
            if items:
                flush()
            para.append(line.strip())
    flush()
    return "\n".join(parts)


def page_html(page):
    return (f'<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>{html.escape(page["title"])}</title>'
            f"<style>{STYLE}</style></head><body>\n"
            f'<nav><a href="index.htm">Contents</a> | <a href="help.htm?search=1">Search</a></nav>\n'
            f'<h1>{html.escape(page["title"])}</h1>\n{body(page["lines"])}\n</body></html>\n')


def start_page(pages):
    titles = ",\n".join(f'["{p["name"]}", {repr(p["title"])}]' for p in pages)
    return f"""<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Corvanta Help</title><style>{STYLE}</style></head><body>
<nav><a href="index.htm">Contents</a></nav>
<h1>Corvanta Help</h1>
<div id="search" style="display:none"><input id="q" size="40" placeholder="Search titles"><ul id="hits"></ul></div>
<p id="fallback"><a href="index.htm">Open the contents</a>.</p>
<script>
var pages = [
{titles}
];
function known(name) {{ for (var i = 0; i < pages.length; i++) if (pages[i][0] == name) return true; return false; }}
function show(list) {{
  var hits = document.getElementById("hits"); hits.innerHTML = "";
  for (var i = 0; i < list.length; i++) {{
    var li = document.createElement("li"), a = document.createElement("a");
    a.href = list[i][0]; a.textContent = list[i][1]; li.appendChild(a); hits.appendChild(li);
  }}
}}
var query = window.location.search.substring(1).split("&"), topic = "", search = false;
for (var i = 0; i < query.length; i++) {{
  var pair = query[i].split("=");
  if (pair[0] == "topic") topic = decodeURIComponent(pair[1] || "");
  if (pair[0] == "search") search = true;
}}
if (topic && known(topic)) {{
  window.location.replace(topic);
}} else if (search) {{
  document.getElementById("search").style.display = "";
  document.getElementById("fallback").style.display = "none";
  var box = document.getElementById("q");
  box.oninput = box.onkeyup = function () {{
    var words = box.value.toLowerCase(), found = [];
    for (var i = 0; i < pages.length; i++) if (pages[i][1].toLowerCase().indexOf(words) >= 0) found.push(pages[i]);
    show(found);
  }};
  show(pages); box.focus();
}} else {{
  window.location.replace("index.htm");
}}
</script>
</body></html>
"""


def main():
    source, folder = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        pages = parse(f.read())
    names = [p["name"] for p in pages]
    if len(set(names)) != len(names):
        raise SystemExit("a page is defined twice")
    os.makedirs(folder, exist_ok=True)
    outputs = [(p["name"], page_html(p)) for p in pages] + [("help.htm", start_page(pages))]
    for name, text in outputs:
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\r\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
