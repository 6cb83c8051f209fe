#pragma once

#include <QFont>
#include <QIcon>
#include <QStringList>

namespace vendrik {

// The font of both windows: "MS Sans Serif" at 8 points where it exists, otherwise a condensed
// sans serif whose labels still fit the controls laid out for it.
QFont WindowFont();

// The entries of a file dialog's filter list from a filter string of display names and
// patterns alternating, separated by "|": "Htm|*.htm|Html|*.html" gives "Htm (*.htm)" and
// "Html (*.html)". A display name without its pattern is dropped.
QStringList DialogFilters(const QString& filterString);

// The program's icon, a page and a broom: the installed "org.vendrik.Vendrik" of the icon theme
// (the menu entry's icon) when there is one, else a 16 x 16 drawing of its own.
QIcon ProgramIcon();

// The open-folder picture of the button that picks the input, with a greyed image for the
// disabled state.
QIcon OpenFolderIcon();

} // namespace vendrik
