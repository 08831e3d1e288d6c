// What the start-up leaves for later or draws once: fonts of hidden text
// areas set at their first show, the menu bars' overflow icons made when
// first drawn, frames of line edits and check boxes copied once drawn.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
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

    // Line edits and check boxes look the same whether their frames are drawn
    // or copied, in every state the tool shows them in, the first time and
    // from the cache.
    void copiedFramesLookLikeDrawnOnes()
    {
        std::unique_ptr<QStyle> tool(korvel::NewToolStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        const auto picture = [](QWidget& w, QStyle* style) {
            w.setStyle(style);
            return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const auto largestDifference = [](const QImage& a, const QImage& b) {
            int most = a.size() == b.size() ? 0 : 255;
            for (int y = 0; most < 255 && y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y);
                    const QRgb q = b.pixel(x, y);
                    most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                     std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                }
            return most;
        };
        for (int variant = 0; variant < 4; ++variant) {
            QLineEdit edit(QStringLiteral("Tryb szkoleniowy."));
            edit.resize(140, 21);
            edit.setEnabled(variant != 1);
            edit.setReadOnly(variant == 2);
            if (variant == 3) {
                QPalette fill = edit.palette();
                fill.setColor(QPalette::Base, QColor(0xC0, 0xDC, 0xC0));
                edit.setPalette(fill);
            }
            const QImage expected = picture(edit, plain.get());
            for (int round = 0; round < 2; ++round)
                QVERIFY2(largestDifference(picture(edit, tool.get()), expected) <= 2,
                         qPrintable(QStringLiteral("line edit %1").arg(variant)));

            QCheckBox box(QStringLiteral("Duża"));
            box.resize(60, 20);
            box.setChecked(variant % 2 == 0);
            box.setEnabled(variant != 1);
            const QImage expectedBox = picture(box, plain.get());
            for (int round = 0; round < 2; ++round)
                QVERIFY2(largestDifference(picture(box, tool.get()), expectedBox) <= 2,
                         qPrintable(QStringLiteral("check box %1").arg(variant)));
        }
    }
};

QTEST_MAIN(DeferredWidgetsTest)
#include "test_deferred_widgets.moc"
