# A crawler's pages and responses counted straight from a log's lines, apart from the program:
# run with LC_ALL=C, -v crawler=NAME -v want=pages|responses. Lines end at a line feed, carriage
# returns are dropped, a 0x1A ends the input; the first of the six tokens in a line names its
# crawler. Pages print as "key TAB visits TAB last time TAB last status TAB first visit", for a
# sort by visits (descending) and first visit; the key and time escaped as vemblow-bench --dump
# escapes cells.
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
  space = index(page, " ")
  key = space > 0 ? substr(page, 1, space - 1) : page
  o = index(line, "["); c = index(line, "]")
  s = status(line, q)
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
  } else {
    for (s in codes) printf "%s\t%d\n", s, codes[s]
  }
}
