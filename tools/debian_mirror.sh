# Sourced by the set-up scripts: debian_mirror SUITE prints the address of the
# first Debian archive that the machine's own apt sources (one-line or deb822)
# name for SUITE, so that nothing else is ever asked.
debian_mirror() {
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -r "$file" ] || continue
    awk -v suite="$1" '$1 == "deb" {
           for (i = 2; i <= NF; i++) if ($i == suite) {
             for (j = 2; j < i; j++) if ($j ~ /^[a-z]+:\/\//) { print $j; exit } } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -r "$file" ] || continue
    # deb822 is paragraphs of fields; a paragraph whose Suites name SUITE.
    awk -v suite="$1" 'BEGIN { RS = ""; FS = "\n" } {
           uri = ""; found = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { split($i, f, /[ \t]+/); uri = f[2] }
             if ($i ~ /^Suites:/) { n = split($i, s, /[ \t]+/); for (k = 2; k <= n; k++) if (s[k] == suite) found = 1 }
           }
           if (found && uri != "") { print uri; exit } }' "$file"
  done
}
