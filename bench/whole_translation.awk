# Each text line given its neighbour's text: the lines in pairs, each pair
# swapped, so that every message changes and the block still fits. A line
# with text in the form of a tag that the script writer left as characters
# keeps its place: moved, it would be typed text of that form.
function plain_tags(s) { gsub(/<[0-9A-F][0-9A-F][0-9A-F][0-9A-F]>|<\$[0-9A-F][0-9A-F]>/, "", s); return s !~ /<\$?[0-9A-Fa-f]+>/ }
{ line[NR] = $0; if ($0 !~ /^(\/\/|#)/ && $0 != "" && plain_tags($0)) text[++n] = NR }
END {
    for (k = 1; k + 1 <= n; k += 2) { t = line[text[k]]; line[text[k]] = line[text[k + 1]]; line[text[k + 1]] = t }
    for (i = 1; i <= NR; i++) print line[i]
}
