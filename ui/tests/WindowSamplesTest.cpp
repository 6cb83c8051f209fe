// The window cleans every sample page to the same bytes as vendrik-clean, in the classic mode (the
// twelve headers, neither box) and the complete one (Rules > Recommended list, both modes). The
// pages come from $VENDRIK_SAMPLES_DIR; vendrik-clean's outputs, made beforehand by
// window-same-bytes.sh (on Windows: by the Linux build's), from $VENDRIK_EXPECTED_DIR/classic and
// $VENDRIK_EXPECTED_DIR/complete.
#include "ui/FGreed.h"
#include "ui/FMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Answers the boxes a run may end with (a page left hidden, a runaway value) with their default
// button, as a user reading them would: they say something of the page, not of the bytes.
class BoxCloser : public QObject
{
public:
    BoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ++m_closed;
                // A page that reads otherwise is kept, as the command line writes it.
                if (auto* keep = box->findChild<QPushButton*>(QStringLiteral("KeepResultButton"))) {
                    keep->click();
                } else {
                    box->done(QMessageBox::Ok);
                }
            }
        });
        m_timer.start(50);
    }

private:
    QTimer m_timer;
    int m_closed = 0;
};

} // namespace

class WindowSamplesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameBytesAsTheCommandLine_data();
    void sameBytesAsTheCommandLine();

private:
    QTemporaryDir m_settings;
    QDir m_samples;
    QDir m_expected;
};

void WindowSamplesTest::initTestCase()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    // On Windows a path from the root ("/tmp/...", as Wine passes a Unix path) is of the current
    // drive: it is given that drive before any test moves the current folder to another.
    const auto folder = [](const char* variable) {
        QString path = qEnvironmentVariable(variable);
#ifdef Q_OS_WIN
        if (path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("//"))) {
            path.prepend(QDir::currentPath().left(2));
        }
#endif
        return path;
    };
    m_samples.setPath(folder("VENDRIK_SAMPLES_DIR"));
    m_expected.setPath(folder("VENDRIK_EXPECTED_DIR"));
    QVERIFY2(m_samples.exists() && !m_samples.path().isEmpty(), "VENDRIK_SAMPLES_DIR is no folder");
    QVERIFY2(m_expected.exists() && !m_expected.path().isEmpty(), "VENDRIK_EXPECTED_DIR is no folder");
}

void WindowSamplesTest::sameBytesAsTheCommandLine_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("sample");
    const QStringList pages =
        m_samples.entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files);
    QVERIFY(!pages.isEmpty());
    for (const QString& mode : {QStringLiteral("classic"), QStringLiteral("complete")}) {
        for (const QString& page : pages) {
            QTest::addRow("%s %s", qPrintable(mode), qPrintable(page)) << mode << page;
        }
    }
}

void WindowSamplesTest::sameBytesAsTheCommandLine()
{
    QFETCH(QString, mode);
    QFETCH(QString, sample);

    // A start folder without Vendrik.ini: the window starts with the twelve headers.
    QTemporaryDir start;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(start.path()));
    vendrik::ProgramSettings().clear();
    {
        TForm1 form;
        auto* greed = new TGreed(&form);
        form.SetProgressWindow(greed);
        form.show();
        if (mode == QLatin1String("complete")) {
            auto* recommended = form.findChild<QAction*>(QStringLiteral("RecommendedAction"));
            QVERIFY(recommended != nullptr);
            recommended->trigger();
            QVERIFY(form.findChild<QCheckBox*>(QStringLiteral("CheckBox1"))->isChecked());
            QVERIFY(form.findChild<QCheckBox*>(QStringLiteral("CheckBox2"))->isChecked());
        }
        const QString output = QDir(start.path()).filePath(QStringLiteral("cleaned.htm"));
        form.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(output);

        BoxCloser closer;
        form.OpenFiles({m_samples.filePath(sample)});
        QTRY_VERIFY_WITH_TIMEOUT(!form.IsRunning(), 60000);
        const QString expectedFile = m_expected.filePath(mode + QLatin1Char('/') + sample);
        const QByteArray expected = ReadFile(expectedFile);
        QVERIFY2(expected != "<missing>", qPrintable(expectedFile));
        // QCOMPARE on megabytes would print them: the first differing byte says enough.
        const QByteArray written = ReadFile(output);
        qsizetype first = 0;
        while (first < written.size() && first < expected.size() && written[first] == expected[first]) {
            ++first;
        }
        QVERIFY2(written == expected,
                 qPrintable(QStringLiteral("%1 bytes written, %2 expected; first difference at %3")
                                .arg(written.size())
                                .arg(expected.size())
                                .arg(first)));
        form.close();
    }
    QDir::setCurrent(previous);
}

QTEST_MAIN(WindowSamplesTest)
#include "WindowSamplesTest.moc"
