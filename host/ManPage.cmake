# cmake -DHELP=help.txt -DOUT=kolvisar-host.1 -DVERSION=1.0 -P ManPage.cmake
# Wraps the --help text of kolvisar-host in a manual page: the name line, then the text as it
# is (no filling), with roff's special characters escaped.
file(READ "${HELP}" help)
string(REPLACE "\\" "\\e" help "${help}")
# A line beginning with '.' or "'" would be a roff request.
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE "${OUT}" ".TH KOLVISAR-HOST 1 \"\" \"Kolvisar ${VERSION}\" \"Kolvisar\"
.SH NAME
kolvisar-host \\- run the bill-combining module's dialogs as the front office does
.SH DESCRIPTION
.nf
${help}.fi
")
