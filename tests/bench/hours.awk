# A crawler's visits per hour of the day counted straight from a log's lines, apart from the
# program: run with LC_ALL=C and -v crawler=NAME. Lines end at a line feed, carriage returns are
# dropped, a 0x1A ends the input; the first of the six tokens in a line names its crawler. The
# time cell is what lies between the line's first "[" and its first "]" (the line's front where
# it has no "["); a visit counts in hour HH when the cell begins "dd/Mon/yyyy:HH" with one of the
# twelve English months and HH from 00 to 23. Prints "HH TAB visits", hours with visits only,
# in no particular order.
BEGIN {
  split("Baiduspider Googlebot msnbot Yahoo!_Slurp YoudaoBot Sogou", tokens, " ")
  tokens[4] = "Yahoo! Slurp"
  ended = 0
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
  o = index(line, "["); c = index(line, "]")
  start = o + 1; count = c - o - 1
  cell = (count < 0 || start > length(line)) ? "" : substr(line, start, count)
  if (cell ~ /^[0-9][0-9]\/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\/[0-9][0-9][0-9][0-9]:([01][0-9]|2[0-3])/)
    ++hours[substr(cell, 13, 2)]
}
END { for (h in hours) printf "%s\t%d\n", h, hours[h] }
