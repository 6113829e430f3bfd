# Checks a printed job of numbered lines ("line N", both sides alike), read
# back by Ghostscript's txtwrite with -dTextFormat=0: the job has `pages`
# pages with the footers "Page p of <pages>", and lines 1 to `lines` are
# each printed on exactly one page, the pages in order. A line that the
# footer cut would come again on the next page. Prints what is wrong and
# exits 1; prints a summary and exits 0 otherwise.
#
# Usage: gs ... -sDEVICE=txtwrite -dTextFormat=0 -sOutputFile=- job |
#        awk -v lines=N -v pages=P -f printed_rows_check.awk

# The driver shows each glyph on its own: glyphs of one font on one baseline
# that follow each other with at most this gap (points) make one text. On a
# landscape page the text runs up the sheet: the baseline is an x.
BEGIN { glyph_gap = 1.5; failures = 0; texts = 0 }

function fail(text) {
  print "printed rows: " text
  failures++
}

function attribute(line, name) {
  if (!match(line, name "=\"[^\"]*\""))
    return ""
  return substr(line, RSTART + length(name) + 2, RLENGTH - length(name) - 3)
}

/^<page>/ { page++ }

/^<span / {
  split(attribute($0, "bbox"), box, " ")
  if (box[1] == box[3] && box[2] != box[4]) {
    glyph_base = "x" box[1]
    glyph_start = -box[2]
    glyph_end = -box[4]
  } else {
    glyph_base = "y" box[2]
    glyph_start = box[1]
    glyph_end = box[3]
  }
  glyph_font = attribute($0, "font")
  glyph_text = ""
}

/^<char / {
  c = attribute($0, "c")
  if (c == "&quot;") c = "\""
  else if (c == "&amp;") c = "&"
  else if (c == "&lt;") c = "<"
  else if (c == "&gt;") c = ">"
  else if (c == "&apos;") c = "'"
  glyph_text = glyph_text c
}

/^<\/span>/ {
  if (texts > 0 && page_of_text[texts] == page && base_of[texts] == glyph_base && font_of[texts] == glyph_font &&
      glyph_start - end_of[texts] <= glyph_gap && glyph_start >= end_of[texts] - glyph_gap) {
    text_of[texts] = text_of[texts] glyph_text
    end_of[texts] = glyph_end
  } else {
    texts++
    page_of_text[texts] = page
    base_of[texts] = glyph_base
    font_of[texts] = glyph_font
    text_of[texts] = glyph_text
    end_of[texts] = glyph_end
  }
}

END {
  for (t = 1; t <= texts; t++)
    page_text[page_of_text[t]] = page_text[page_of_text[t]] "|" text_of[t]
  if (page != pages)
    fail("the job has " page " pages, not " pages)
  for (p = 1; p <= page; p++) {
    if (index(page_text[p], "|Page " p " of " pages) == 0)
      fail("page " p " has no footer \"Page " p " of " pages "\"")
  }

  for (t = 1; t <= texts; t++) {
    rest = text_of[t]
    while (match(rest, /line [0-9]+/)) {
      n = substr(rest, RSTART + 5, RLENGTH - 5) + 0
      rest = substr(rest, RSTART + RLENGTH)
      p = page_of_text[t]
      if (n in page_of && page_of[n] != p && !((n, p) in told)) {
        fail("line " n " is printed on page " page_of[n] " and again on page " p)
        told[n, p] = 1
      }
      if (!(n in page_of))
        page_of[n] = p
      on_page[p]++
    }
  }
  for (n = 1; n <= lines; n++) {
    if (!(n in page_of)) {
      if (missing++ < 3)
        fail("line " n " is not printed")
      continue
    }
    if (n > 1 && (n - 1) in page_of && page_of[n] < page_of[n - 1])
      fail("line " n " is printed on page " page_of[n] ", before line " n - 1 " (page " page_of[n - 1] ")")
  }
  if (missing > 3) fail("... " missing " lines not printed in all")
  for (n in page_of) {
    if (n + 0 < 1 || n + 0 > lines)
      fail("line " n " is printed but the file has " lines " lines")
  }

  if (failures > 0)
    exit 1
  counts = ""
  for (p = 1; p <= page; p++)
    counts = counts (p > 1 ? ", " : "") on_page[p] / 2
  print "printed rows: lines 1-" lines " once each, in order, on " pages " pages (" counts " rows)"
}
