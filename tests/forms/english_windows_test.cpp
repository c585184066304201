#include "every_window.h"

#include <QRegularExpression>
#include <QtTest>

// Outside a Russian locale every window speaks English: not one letter of
// the Cyrillic script in any text it shows.
class EnglishWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void everyWindowIsInEnglish() {
        const QList<every_window::ShownText> texts = every_window::EveryWindow("Anna", "Old Laptop");
        QVERIFY(texts.size() > 150);
        static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        QStringList russian;
        for (const every_window::ShownText& shown : texts)
            if (shown.text.contains(cyrillic))
                russian << shown.window + QStringLiteral(": ") + shown.text;
        QVERIFY2(russian.isEmpty(), qPrintable(russian.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(EnglishWindowsTest)
#include "english_windows_test.moc"
