# A crawler's pages and responses counted straight from a log's lines, apart from the program:
# run with LC_ALL=C, -v crawler=NAME -v want=pages|responses|status (with -v code=CODE, a
# code, a class such as 4xx, or - for none). Lines end at a line feed, carriage returns are
# dropped, a 0x1A ends the input; the first of the six tokens in a line names its crawler. A
# page's key: for a line with "GET the page up to its first space; for any other line with
# " - - " the request's target (behind the first space behind the first quote, up to the next
# space or quote) where it lies in front of the first quote-and-space, else the page up to its
# first space. Pages print as "key TAB visits TAB last time TAB last status TAB first visit",
# for a sort by visits (descending) and first visit; with want=status only the visits that got
# CODE count, as "key TAB visits TAB last time TAB first visit"; the key and time escaped as
# vemblow-bench --dump escapes cells.
BEGIN {
  split("Baiduspider Googlebot msnbot Yahoo!_Slurp YoudaoBot Sogou", tokens, " ")
  tokens[4] = "Yahoo! Slurp"
  for (i = 0; i < 256; i++) byte[sprintf("%c", i)] = i
  ended = 0
}
function clamp(s, start, count,    n) {
  n = length(s)
  if (n == 0) return ""
  if (start < 1) start = 1
  if (start > n || count < 0) return ""
  return substr(s, start, count)
}
function escape(s,    out, i, ch, b) {
  out = ""
  for (i = 1; i <= length(s); i++) {
    ch = substr(s, i, 1); b = byte[ch]
    if (ch == "\\") out = out "\\\\"
    else if (ch == "\t") out = out "\\t"
    else if (b < 32 || b >= 127) out = out sprintf("\\x%02x", b)
    else out = out ch
  }
  return out
}
function status(line, q,    digits, after) {
  if (q < 1) return "-"
  digits = substr(line, q + 2, 3)
  if (digits !~ /^[0-9][0-9][0-9]$/ || digits + 0 < 100 || digits + 0 > 599) return "-"
  after = substr(line, q + 5, 1)
  if (length(line) > q + 4 && after != " " && after != "\t") return "-"
  return digits
}
# The key of a line whose page cell is `page`, `g` and `q` the places of "GET and `" `.
function pagekey(line, page, g, q,    space, front, p, rest, s, target, end) {
  space = index(page, " ")
  if (g == 0 && page != "" && index(line, " - - ") > 0) {
    front = substr(line, 1, q - 1)
    p = index(front, "\"")
    if (p > 0) {
      rest = substr(front, p + 1)
      s = index(rest, " ")
      if (s > 0) {
        target = substr(rest, s + 1)
        end = match(target, /[ "]/)
        return end > 0 ? substr(target, 1, end - 1) : target
      }
    }
  }
  return space > 0 ? substr(page, 1, space - 1) : page
}
function chosen(s) {
  if (code ~ /^[1-5]xx$/) return s != "-" && substr(s, 1, 1) == substr(code, 1, 1)
  return s == code
}
ended { next }
{
  line = $0
  stop = index(line, "\032")
  if (stop > 0) { line = substr(line, 1, stop - 1); ended = 1 }
  gsub(/\r/, "", line)
  found = ""
  for (t = 1; t <= 6; t++) if (index(line, tokens[t]) > 0) { found = tokens[t]; break }
  if (found != crawler) next
  g = index(line, "\"GET"); q = index(line, "\" ")
  page = clamp(line, g + 5, q - g - 5)
  key = pagekey(line, page, g, q)
  o = index(line, "["); c = index(line, "]")
  s = status(line, q)
  if (want == "status" && !chosen(s)) next
  ++visits
  ++codes[s]
  if (!(key in count)) { first[key] = visits }
  ++count[key]
  lastTime[key] = clamp(line, o + 1, c - o - 1)
  lastStatus[key] = s
}
END {
  if (want == "pages") {
    for (key in count)
      printf "%s\t%d\t%s\t%s\t%d\n", escape(key), count[key], escape(lastTime[key]), lastStatus[key], first[key]
  } else if (want == "status") {
    for (key in count)
      printf "%s\t%d\t%s\t%d\n", escape(key), count[key], escape(lastTime[key]), first[key]
  } else {
    for (s in codes) printf "%s\t%d\n", s, codes[s]
  }
}
