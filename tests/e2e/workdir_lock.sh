# The run and its work area: children never see SVN_ASP_DOT_NET_HACK, and
# one run at a time uses a WORKDIR.
source "$(dirname "$0")/lib.sh" "$@"

new_db "$T/db"
add_versions "$T/db" '$/P/_svn/a.txt' one two
add_versions "$T/db" '$/P/b.txt' one
svnadmin create "$T/repo"
mkdir "$T/work" "$T/bin"
# An svn that notes every command started with the variable in its environment.
cat >"$T/bin/svn" <<SH
#!/bin/sh
if [ -n "\${SVN_ASP_DOT_NET_HACK+set}" ]; then echo "\$*" >>"$T/hack.log"; fi
exec /usr/bin/svn "\$@"
SH
chmod +x "$T/bin/svn"
write_ini "$T/config.ini" "VSSWIN32=$(dirname "$SS")" "VSSDIR=$T/db" 'VSSPROJ=$/P' \
  "SVNWIN32=$T/bin" "SVNURL=file://$T/repo" 'SVNPROJ=$/P' "WORKDIR=$T/work"

# With it, Subversion's administrative folders would be "_svn", the name of
# a project folder here.
SVN_ASP_DOT_NET_HACK=1 run_tessark "$T/config.ini"
expect_eq "exit status with SVN_ASP_DOT_NET_HACK" 0 "$STATUS"
[[ ! -e $T/hack.log ]] || fail "svn ran with SVN_ASP_DOT_NET_HACK: $(cat "$T/hack.log")"
check_migrated "$T/db" '$/P' "file://$T/repo/P"
expect_eq "versions checked" 3 "$CHECKED_VERSIONS"
