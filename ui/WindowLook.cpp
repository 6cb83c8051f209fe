#include "ui/WindowLook.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>

namespace vendrik {

QFont WindowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setPointSize(8);
    return font;
}

QStringList DialogFilters(const QString& filterString)
{
    const QStringList parts = filterString.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    }
    return filters;
}

namespace {

// The 16-pixel page and broom, for when the program's icon is not installed.
QIcon DrawnProgramIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // A page with a folded corner.
    painter.setPen(QColor(40, 40, 40));
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygon({QPoint(2, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 15),
                                  QPoint(2, 15)}));
    painter.drawLine(10, 0, 10, 3);
    painter.drawLine(10, 3, 13, 3);
    // Lines of text, the lower ones swept away.
    painter.setPen(QColor(90, 90, 90));
    painter.drawLine(4, 5, 11, 5);
    painter.drawLine(4, 7, 11, 7);
    painter.setPen(QColor(200, 40, 40));
    painter.drawLine(4, 10, 8, 10);
    // The broom.
    painter.setPen(QPen(QColor(150, 90, 30), 2));
    painter.drawLine(15, 6, 9, 13);
    painter.setPen(QColor(220, 170, 40));
    painter.drawLine(7, 12, 10, 15);
    painter.drawLine(6, 13, 8, 15);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QIcon ProgramIcon()
{
#ifdef Q_OS_WIN
    // The drawings of vendrik.exe's own icon, built in: Windows has no icon theme.
    QIcon drawn;
    for (const int size : {16, 24, 32, 48, 64, 256}) {
        const QString file = QStringLiteral(":/icons/icon-%1.png").arg(size);
        if (QFile::exists(file)) {
            drawn.addFile(file, QSize(size, size));
        }
    }
    if (!drawn.availableSizes().isEmpty()) {
        return drawn;
    }
#endif
    // Installed, the icon of the menu entry, at every size the window system asks for.
    return QIcon::fromTheme(QStringLiteral("org.vendrik.Vendrik"), DrawnProgramIcon());
}

namespace {

QPixmap FolderPixmap(const QColor& back, const QColor& front, const QColor& line)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(line);
    // The back of the folder with its tab.
    painter.setBrush(back);
    painter.drawPolygon(QPolygon({QPoint(1, 3), QPoint(5, 3), QPoint(6, 4), QPoint(12, 4),
                                  QPoint(12, 13), QPoint(1, 13)}));
    // The front flap, opened towards the viewer.
    painter.setBrush(front);
    painter.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(12, 13), QPoint(1, 13)}));
    painter.end();
    return pixmap;
}

} // namespace

QIcon OpenFolderIcon()
{
    QIcon icon;
    icon.addPixmap(FolderPixmap(QColor(200, 160, 40), QColor(250, 215, 90), QColor(90, 70, 10)),
                   QIcon::Normal);
    icon.addPixmap(FolderPixmap(QColor(200, 200, 200), QColor(225, 225, 225), QColor(150, 150, 150)),
                   QIcon::Disabled);
    return icon;
}

} // namespace vendrik
