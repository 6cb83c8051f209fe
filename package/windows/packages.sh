#!/bin/sh
# Builds the Windows packages with CPack and tries them under Wine as a user would, in a Wine prefix
# and a home folder of the test's own:
#     packages.sh CPACK BUILD_DIR WINE_RUN VERSION
# The installer, run silently, must put both programs with their DLLs, Qt's plugins and
# translations under C:\Program Files\Vendrik, as a 64-bit program; a Start-menu entry that starts
# the window in the user's Documents; an entry in Programs and Features, in the 64-bit registry;
# "Open with" entries for .htm and .html that leave the user's default program alone. The programs
# it installs must run: the window's --version, the window itself (it must load its Windows
# platform and style plugins from the installation, as qt.conf says), and a real cleaning. A
# second install over the first must work, and the uninstaller must leave the files, the Start
# menu and the registry as they were before. The zip must hold the same folder, and run from a
# folder with spaces in its name.
set -eu

if [ $# -ne 4 ]; then
    echo "usage: packages.sh CPACK BUILD_DIR WINE_RUN VERSION" >&2
    exit 2
fi
cpack=$1
build=$2
wineRun=$3
version=$4

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

work=$(mktemp -d "${TMPDIR:-/tmp}/vendrik-packages.XXXXXX")
prefix=$work/prefix
xvfb=
cleanup() {
    WINEPREFIX=$prefix "$wineserver" -k >/dev/null 2>&1 || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export VENDRIK_WINEPREFIX="$prefix"
# Wine links the user's Documents and Desktop to $HOME, and puts a menu entry for every Start-menu
# shortcut in $XDG_DATA_HOME: all of it goes to a home of the test's own.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"
# The installed programs find their DLLs beside them, and nowhere else.
unset WINEPATH
export WINEDEBUG=-all

failures=0
ok() { printf 'ok: %s\n' "$*"; }
fail() {
    printf 'FAILED: %s\n' "$*" >&2
    failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: runs COMMAND, and tells whether it succeeded.
check() {
    description=$1
    shift
    if "$@"; then ok "$description"; else fail "$description"; fi
}
# Runs a Windows program in the test's prefix. Wine's server normally stays 30 s after the last
# program; one started here stays 2 s, so that settle returns soon after the last program ends.
wrun() {
    if [ -f "$prefix/.vendrik-ready" ]; then
        WINEPREFIX=$prefix "$wineserver" -p2 >/dev/null 2>&1 || true
    fi
    "$wineRun" "$@"
}
# Waits until every program of the prefix has ended: the uninstaller, which copies itself to the
# temporary folder and returns at once while its copy works.
settle() {
    WINEPREFIX=$prefix "$wineserver" -w
}
# The registry value NAME of KEY (/ve: the key's default value), or nothing.
regValue() {
    key=$1
    shift
    wrun reg query "$key" "$@" 2>/dev/null | tr -d '\r' |
        sed -n 's/^    [^ ].*  *REG_[A-Z_]*  *//p' | head -n 1
}
hasKey() {
    wrun reg query "$1" >/dev/null 2>&1
}
lacksKey() {
    ! hasKey "$1"
}
# The target ("target PATH") and the start folder ("folder PATH") of a shortcut, a .lnk file as
# Microsoft documents the format: a header, the target as an ID list, the target's path in the
# LinkInfo, then counted strings, in UTF-16 where the header says so.
shortcutFields() {
    perl -MEncode -e '
        open my $file, "<:raw", $ARGV[0] or die "$ARGV[0]: $!\n";
        my $link = do { local $/; <$file> };
        my $flags = unpack "V", substr($link, 0x14, 4);
        my $at = 0x4c;
        $at += 2 + unpack("v", substr($link, $at, 2)) if $flags & 0x01;
        if ($flags & 0x02) {
            my ($size, $headerSize, $infoFlags, $volume, $base) = unpack "V5", substr($link, $at, 20);
            if ($infoFlags & 0x01) {
                my ($path) = unpack "Z*", substr($link, $at + $base);
                print "target $path\n";
            }
            $at += $size;
        }
        for my $field ([0x04, "name"], [0x08, "relative"], [0x10, "folder"],
                       [0x20, "arguments"], [0x40, "icon"]) {
            next unless $flags & $field->[0];
            my $count = unpack "v", substr($link, $at, 2);
            my $size = $flags & 0x80 ? 2 * $count : $count;
            my $text = substr($link, $at + 2, $size);
            $text = decode("UTF-16LE", $text) if $flags & 0x80;
            $text =~ s/\0+$//;
            print "$field->[1] ", encode("UTF-8", $text), "\n";
            $at += 2 + $size;
        }' "$1"
}
hasValue() {
    wrun reg query "$1" /v "$2" >/dev/null 2>&1
}

echo "== cpack -G \"NSIS;ZIP\""
if ! "$cpack" -G "NSIS;ZIP" --config "$build/CPackConfig.cmake" -B "$work/packages" \
    >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAILED: cpack" >&2
    exit 1
fi
installer=$work/packages/vendrik-$version-win64.exe
zip=$work/packages/vendrik-$version-win64.zip
check "the installer vendrik-$version-win64.exe is a 64-bit program" \
    sh -c 'file -b "$1" | grep -q "^PE32+ executable.*x86-64"' sh "$installer"
check "the zip vendrik-$version-win64.zip is made" test -s "$zip"

echo "== a Wine prefix of the test's own"
# Made by this first program.
profile=$(wrun cmd /c echo %USERPROFILE% | tr -d '\r')
drive=$prefix/drive_c
user=${profile##*\\}
startMenu="$drive/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
shortcut=$startMenu/Vendrik.lnk
installed="$drive/Program Files/Vendrik"
classes='HKCU\Software\Classes'
application="$classes\\Applications\\vendrik.exe"
uninstallKey='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vendrik'
# The user has a default program for .html already, which the installer must leave as it is.
wrun reg add "$classes\\.html" /ve /d htmlfile /f >/dev/null

# What the installer may touch, to be compared with what the uninstaller leaves.
snapshot() {
    wrun reg export 'HKCU\Software' "Z:$work/$1-user.reg" /y >/dev/null
    wrun reg export 'HKLM\Software' "Z:$work/$1-machine.reg" /y >/dev/null
    # Not the temporary folders: an NSIS uninstaller runs from a copy of itself there, which it
    # leaves for Windows to delete at the next start.
    (cd "$drive" && find "Program Files" "Program Files (x86)" ProgramData users |
        grep -v '^users/[^/]*/Temp/' | sort) >"$work/$1-files"
}
snapshot before

echo "== the installer, silently"
status=0
wrun "$installer" /S || status=$?
settle
check "the installer ends with status 0 (it ended with $status)" test "$status" -eq 0
for file in vendrik.exe vendrik-clean.exe Uninstall.exe qt.conf LICENSE.txt \
    Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
    plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
    plugins/imageformats/qico.dll translations/qtbase_ru.qm; do
    check "C:\\Program Files\\Vendrik\\$(printf %s "$file" | tr / '\\') is installed" \
        test -f "$installed/$file"
done
check "nothing is installed under C:\\Program Files (x86)" \
    test ! -e "$drive/Program Files (x86)/Vendrik"
(cd "$installed" && find . ! -name Uninstall.exe | sort) >"$work/installed-files"

check "the Start menu has Vendrik.lnk" test -f "$shortcut"
if [ -f "$shortcut" ]; then
    shortcutFields "$shortcut" >"$work/shortcut-fields"
    check "the Start-menu entry starts C:\\Program Files\\Vendrik\\vendrik.exe" \
        grep -qxF 'target C:\Program Files\Vendrik\vendrik.exe' "$work/shortcut-fields"
    check "the Start-menu entry starts the window in $profile\\Documents" \
        grep -qxF "folder $profile\\Documents" "$work/shortcut-fields"
fi

check "Programs and Features has Vendrik $version" \
    test "$(regValue "$uninstallKey" /v DisplayVersion)" = "$version"
check "Programs and Features uninstalls with C:\\Program Files\\Vendrik\\Uninstall.exe" \
    test "$(regValue "$uninstallKey" /v UninstallString)" = \
    '"C:\Program Files\Vendrik\Uninstall.exe"'
check "the 32-bit registry has no Vendrik entry" \
    lacksKey 'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Vendrik'
check "\"Open with\" starts \"C:\\Program Files\\Vendrik\\vendrik.exe\" \"%1\"" \
    test "$(regValue "$application\\shell\\open\\command" /ve)" = \
    '"C:\Program Files\Vendrik\vendrik.exe" "%1"'
check "\"Open with\" calls it Vendrik" \
    test "$(regValue "$application" /v FriendlyAppName)" = Vendrik
for type in .htm .html; do
    check "\"Open with\" offers vendrik.exe for $type files" \
        hasValue "$application\\SupportedTypes" "$type"
    check "the \"Open with\" list of $type has vendrik.exe" \
        hasKey "$classes\\$type\\OpenWithList\\vendrik.exe"
done
check "the user's default program for .html is still htmlfile" \
    test "$(regValue "$classes\\.html" /ve)" = htmlfile

echo "== the installed programs"
versionText=$(wrun 'C:\Program Files\Vendrik\vendrik.exe' --version | tr -d '\r') || versionText=
check "vendrik.exe --version says \"vendrik $version\" (it said \"$versionText\")" \
    test "$versionText" = "vendrik $version"

# A page as an office program saves it, cleaned with the installed vendrik-clean.exe.
printf '<p class=MsoNormal style="margin:0cm">Hello<o:p></o:p></p>\r\n' >"$work/page.htm"
printf '<span lang=RU style="color:red">\320\237\321\200\320\270\320\262\320\265\321\202</span>\r\n' \
    >>"$work/page.htm"
cleanPage() {
    # $1: vendrik-clean.exe; the page in, $2 out
    status=0
    wrun "$1" -o "Z:$2" "Z:$work/page.htm" || status=$?
    check "$1 cleans a page with status 0 (it ended with $status)" test "$status" -eq 0
    check "$1 takes out the class, style and lang attributes and the o:p tags" \
        sh -c '! grep -q "class=\|style=\|lang=\|o:p" "$1"' sh "$2"
    check "$1 keeps the text" \
        sh -c 'grep -q "Hello" "$1" && grep -q "$(printf "\320\237\321\200\320\270")" "$1"' sh "$2"
}
cleanPage 'C:\Program Files\Vendrik\vendrik-clean.exe' "$work/cleaned.htm"

# The window on an X display of the test's own, started in the user's Documents as from the Start
# menu. Qt tells on standard error which plugin files it loads; once it has loaded the platform
# and the style, the window is up, and its prefix's programs are ended.
windowLoadsPlugins() {
    # $1: the window's folder, in Windows' terms, with forward slashes (as Qt writes it)
    exe=$1/vendrik.exe
    log=$work/window-$2.log
    (cd "$HOME" && DISPLAY=:$display VENDRIK_WINE_DISPLAY=1 WINEQT_DEBUG_PLUGINS=1 \
        wrun "$exe" >"$log" 2>&1) &
    window=$!
    loaded=no
    for _ in $(seq 60); do
        if grep -qiF "\"$1/plugins/platforms/qwindows.dll\" loaded library" "$log" &&
            grep -qiF "\"$1/plugins/styles/qwindowsvistastyle.dll\" loaded library" "$log"; then
            loaded=yes
            break
        fi
        kill -0 "$window" 2>/dev/null || break
        sleep 1
    done
    WINEPREFIX=$prefix "$wineserver" -k >/dev/null 2>&1 || true
    wait "$window" 2>/dev/null || true
    if [ "$loaded" = yes ]; then
        ok "the window in $1 loads its Windows platform and style plugins from $1/plugins"
    else
        fail "the window in $1 loads its Windows platform and style plugins from $1/plugins"
        grep -i "plugin\|qwindows\|could not\|failed" "$log" | head -n 20 >&2 || true
    fi
}
# The display admits only clients that hold its cookie, and none over the network, so that no
# other program's window lands on it. A free number is found as xvfb-run finds one.
export XAUTHORITY="$work/Xauthority"
: >"$XAUTHORITY"
display=
for n in $(seq 120 220); do
    [ -e "/tmp/.X$n-lock" ] && continue
    xauth -f "$XAUTHORITY" add ":$n" . "$(mcookie)"
    Xvfb ":$n" -auth "$XAUTHORITY" -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
        [ -S "/tmp/.X11-unix/X$n" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null && [ -S "/tmp/.X11-unix/X$n" ]; then
        display=$n
        break
    fi
    xvfb=
done
[ -n "$display" ] || { echo "FAILED: no X display could be started" >&2; exit 1; }
windowLoadsPlugins 'C:/Program Files/Vendrik' installed

echo "== the installer again, over the installation"
status=0
wrun "$installer" /S || status=$?
settle
check "the second install ends with status 0 (it ended with $status)" test "$status" -eq 0
check "vendrik.exe is still installed" test -f "$installed/vendrik.exe"

echo "== the uninstaller, silently"
status=0
wrun 'C:\Program Files\Vendrik\Uninstall.exe' /S || status=$?
settle
check "the uninstaller ends with status 0 (it ended with $status)" test "$status" -eq 0
check "C:\\Program Files\\Vendrik is gone" test ! -e "$installed"
check "the Start-menu entry is gone" test ! -e "$shortcut"
check "the Programs and Features entry is gone" lacksKey "$uninstallKey"
check "the \"Open with\" entry of vendrik.exe is gone" lacksKey "$application"
for type in .htm .html; do
    check "the \"Open with\" list of $type has no vendrik.exe" \
        lacksKey "$classes\\$type\\OpenWithList\\vendrik.exe"
done
check "the user's default program for .html is still htmlfile" \
    test "$(regValue "$classes\\.html" /ve)" = htmlfile
snapshot after
utf8() { iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r'; }
for part in user machine; do
    if cmp -s "$work/before-$part.reg" "$work/after-$part.reg"; then
        ok "the $part registry (HK*\\Software) is as before the install"
    else
        fail "the $part registry (HK*\\Software) is as before the install"
        utf8 "$work/before-$part.reg" >"$work/before-$part.txt"
        utf8 "$work/after-$part.reg" >"$work/after-$part.txt"
        diff "$work/before-$part.txt" "$work/after-$part.txt" | head -n 40 >&2 || true
    fi
done
if cmp -s "$work/before-files" "$work/after-files"; then
    ok "Program Files, ProgramData and the users' folders hold what they held before"
else
    fail "Program Files, ProgramData and the users' folders hold what they held before"
    diff "$work/before-files" "$work/after-files" | head -n 40 >&2 || true
fi

echo "== the zip, unpacked into a folder with spaces in its name"
portable="$work/Portable Vendrik"
mkdir "$portable"
(cd "$portable" && cmake -E tar xf "$zip")
unpacked="$portable/vendrik-$version-win64"
if [ -d "$unpacked" ]; then
    (cd "$unpacked" && find . | sort) >"$work/zip-files"
    if cmp -s "$work/installed-files" "$work/zip-files"; then
        ok "the zip holds the installed folder, file for file"
    else
        fail "the zip holds the installed folder, file for file"
        diff "$work/installed-files" "$work/zip-files" | head -n 20 >&2 || true
    fi
    zipDir="Z:$(printf '%s' "$unpacked" | tr / '\\')"
    versionText=$(wrun "$zipDir\\vendrik.exe" --version | tr -d '\r') || versionText=
    check "vendrik.exe --version from the zip says \"vendrik $version\" (it said \"$versionText\")" \
        test "$versionText" = "vendrik $version"
    cleanPage "$zipDir\\vendrik-clean.exe" "$work/cleaned-portable.htm"
    windowLoadsPlugins "Z:$unpacked" zip
else
    fail "the zip holds the folder vendrik-$version-win64"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "all checks passed"
