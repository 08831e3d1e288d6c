// What the start-up leaves for later: fonts of hidden text areas set at their
// first show, and the menu bars' overflow icons made when first drawn.
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>
#include <memory>

#include "platform/DeferredFont.h"
#include "platform/ToolStyle.h"

class DeferredWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void aHiddenAreaGetsItsFontAtTheFirstShowOnly()
    {
        QFont mono(QStringLiteral("Courier New"));
        mono.setPixelSize(13);
        QWidget window;
        auto* area = new QPlainTextEdit(&window);
        korvel::SetFontAtFirstShow(area, mono);
        // A font given to the whole window meanwhile does not cancel it.
        QFont big = window.font();
        big.setPointSize(20);
        window.setFont(big);
        QVERIFY(area->font() != mono);
        window.show();
        QCOMPARE(area->font(), mono);
        QCOMPARE(area->document()->defaultFont(), mono);
        // Later fonts are the widget's own business.
        QFont other = mono;
        other.setPixelSize(20);
        area->setFont(other);
        window.hide();
        window.show();
        QCOMPARE(area->font(), other);
    }

    void aFontSetOnTheAreaBeforeTheShowStays()
    {
        QFont mono(QStringLiteral("Courier New"));
        mono.setPixelSize(13);
        QFont own(QStringLiteral("Tahoma"));
        own.setPixelSize(11);
        QWidget window;
        auto* area = new QPlainTextEdit(&window);
        korvel::SetFontAtFirstShow(area, mono);
        area->setFont(own);
        window.show();
        QCOMPARE(area->font(), own);
        // Shown already: the font goes on at once.
        korvel::SetFontAtFirstShow(area, mono);
        QCOMPARE(area->font(), mono);
    }

    void overflowIconsAreTheBaseStylesWhenDrawn()
    {
        std::unique_ptr<QStyle> style(korvel::NewToolStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        for (QStyle::StandardPixmap which :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QIcon icon = style->standardIcon(which);
            const QIcon expected = plain->standardIcon(which);
            QVERIFY(!icon.isNull());
            QCOMPARE(icon.availableSizes(), expected.availableSizes());
            QCOMPARE(icon.pixmap(QSize(16, 16)).toImage(), expected.pixmap(QSize(16, 16)).toImage());
            // A copy made before the first use draws the same.
            const QIcon copy = style->standardIcon(which);
            QIcon clone = copy;
            clone.detach();
            QCOMPARE(clone.pixmap(QSize(16, 16)).toImage(), expected.pixmap(QSize(16, 16)).toImage());
        }
        // Other icons come from the base style as they are.
        QCOMPARE(style->standardIcon(QStyle::SP_DialogOkButton).availableSizes(),
                 plain->standardIcon(QStyle::SP_DialogOkButton).availableSizes());
    }
};

QTEST_MAIN(DeferredWidgetsTest)
#include "test_deferred_widgets.moc"
