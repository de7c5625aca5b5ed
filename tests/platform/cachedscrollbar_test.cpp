// The scroll bar that keeps its picture paints what a plain scroll bar paints.
#include "platform/ui/cachedscrollbar.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

// Keeps a plain bar and a TCachedScrollBar in step: both get the same range, page step, size,
// enabled state, direction and value before their grabs are compared as images. A setting made on
// one bar alone would show up as a false difference.
TEST(CachedScrollBar, PaintsWhatThePlainBarPaints)
{
    struct Case
    {
        Qt::Orientation orientation;
        QSize size;
        int maximum;
        int pageStep;
    };
    // With maximum 48209 on a bar 529 pixels long, many neighbouring values must share a handle
    // position, while maximum 10 spreads few values over 120 pixels. Maximum 0 leaves nothing to
    // scroll.
    const Case cases[] = {{Qt::Vertical, QSize(17, 529), 48209, 1},
                          {Qt::Vertical, QSize(17, 120), 10, 3},
                          {Qt::Vertical, QSize(17, 60), 0, 1},
                          {Qt::Horizontal, QSize(986, 17), 5, 2},
                          {Qt::Horizontal, QSize(300, 14), 5000, 1},
                          {Qt::Vertical, QSize(14, 40), 100, 1}};
    QWidget window;
    window.resize(1100, 600);
    window.show();
    for (const Case& c : cases) {
        QScrollBar plain(c.orientation, &window);
        TCachedScrollBar kept(c.orientation, &window);
        for (QScrollBar* bar : {&plain, static_cast<QScrollBar*>(&kept)}) {
            bar->setRange(0, c.maximum);
            bar->setPageStep(c.pageStep);
            bar->resize(c.size);
            bar->show();
        }
        for (int round = 0; round < 3; ++round) {
            // enabled, disabled, and enabled again right to left
            const bool enabled = round != 1;
            plain.setEnabled(enabled);
            kept.setEnabled(enabled);
            plain.setLayoutDirection(round == 2 ? Qt::RightToLeft : Qt::LeftToRight);
            kept.setLayoutDirection(plain.layoutDirection());
            // Each value twice: the second paint uses the kept picture.
            for (int value : {0, 1, 2, 3, c.maximum / 3, c.maximum / 2, c.maximum / 2 + 1, c.maximum - 2, c.maximum - 1,
                              c.maximum, c.maximum / 2})
                for (int again = 0; again < 2; ++again) {
                    // QAbstractSlider clamps a value to the range, so with maximum 0 the values 1,
                    // 2, 3, -2 and -1 all become 0 on both bars.
                    plain.setValue(value);
                    kept.setValue(value);
                    // ASSERT_EQ ends the whole test at the first differing picture, so later cases
                    // do not run.
                    ASSERT_EQ(plain.grab().toImage(), kept.grab().toImage())
                        << "size " << c.size.width() << "x" << c.size.height() << " value " << value << " round "
                        << round << " again " << again;
                }
        }
    }
}
