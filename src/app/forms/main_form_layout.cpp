/*
 * Sizes and places the window's parts. When the program shows the window, LayOutOnShow measures
 * the header, title and details, derives the minimum window size from them and fills the
 * catalogue; its order matters because later sizes use earlier ones. Resizing only refits the
 * status panel, and LayOutTips stacks the four hints.
 */
#include "app/forms/main_form.h"

#include "app/forms/click_label.h"
#include "app/forms/details_view.h"
#include "app/forms/main_form_tool_buttons.h"
#include "app/forms/status_panel.h"
#include "app/program_info.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/small_images.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr int tipPanelLeft = 14;
constexpr int tipPanelTop = 34;
constexpr int tipSpacing = 52;
constexpr int tipLabelHeight = 39;
constexpr int tipLabelLeft = 40;
constexpr int lastTipLabelLeft = 36;
// A minimum height of 510 gives 627.3, cut to a width of 627.
constexpr double widthPerHeight = 1.23;

// Where the first row of a report list starts below its column header.
int FirstRowTop(QTreeWidget* list) {
    const bool empty = list->topLevelItemCount() == 0;
    if (empty)
        list->addTopLevelItem(new QTreeWidgetItem);
    const int top = list->header()->sizeHint().height() + list->frameWidth();
    if (empty)
        list->clear();
    return top;
}

}  // namespace

void TMainForm::showEvent(QShowEvent* event) {
    // Spontaneous shows are the window coming back from the task bar.
    if (!event->spontaneous())
        LayOutOnShow();
    QMainWindow::showEvent(event);
}

void TMainForm::LayOutOnShow() {
    Header->setFixedHeight(FirstRowTop(ListView) - 1);
    // Shared beyond this form, so it is set only after the header has its final height.
    platform::HeaderHeight = Header->height();

    setWindowTitle(QString::fromStdString(ApplicationTitle));
    TitleLabel->setText(QString::fromStdString(ProgramInfo.LONGNAME + " v" + ProgramInfo.VERSION));
    // The label must take the size of its new text before its height and width are used below.
    TitleLabel->adjustSize();
    // Centres the image, one pixel higher: a panel of 60 and an image of 32 give 14 - 1 = 13. The
    // same value serves as the left margin.
    const int imageTop = static_cast<int>(std::trunc((TitlePanel->height() - TitleImage->height()) / 2.0)) - 1;
    TitleImage->move(imageTop, imageTop);
    // Repeats the image's margin on its right: 2 * 13 + 32 puts the label at 58.
    TitleLabel->move(2 * TitleImage->x() + TitleImage->width(),
                     static_cast<int>(std::trunc((TitlePanel->height() - TitleLabel->height()) / 2.0)) - 1);

    DetailsPanel->setFixedHeight(4 * QFontMetrics(Details->font()).height() + Header->height() - 2);

    const int nonClientHeight = menuBar()->sizeHint().height();
    // ToolButtonTop(0) is added at the end so that the space below the last button equals that
    // above the first.
    const int minimumHeight = nonClientHeight + TitlePanel->height() + ToolButtonTop(toolButtonCount - 1) +
                              toolButtonHeight + ToolButtonTop(0) + statusBar()->sizeHint().height();
    // A product name longer than the window's proportions allow widens the
    // window rather than being cut off.
    const int minimumWidth = std::max(static_cast<int>(std::trunc(minimumHeight * widthPerHeight)),
                                      TitleLabel->x() + TitleLabel->width() + TitleImage->x());
    setMinimumSize(minimumWidth, minimumHeight);
    resize(minimumWidth, minimumHeight);

    // Runs at each show that is not spontaneous, so hiding the window and showing it again rereads
    // the folder.
    RefreshCatalogue();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    SizeStatusPanel();
}

void TMainForm::SizeStatusPanel() {
    const int barHeight = statusBar()->height();
    // Leaves twice the bar's height free, and never asks for a negative width while the bar is
    // still narrow.
    StatusPanel->setFixedWidth(std::max(0, statusBar()->contentsRect().width() - 2 * barHeight));
}

// The tips keep their design places; a desktop font that needs more lines
// than the design's three moves the tips below further down instead of
// letting them overlap.
void TMainForm::LayOutTips() {
    // Moved first, since the width below takes its margins from the panel's x.
    TipPanel->move(tipPanelLeft, tipPanelTop);
    const int width = LvPanel->width() - 2 * TipPanel->x();
    int top = 0;
    int bottom = 0;
    TClickLabel* const labels[] = {Label1, Label2, Label3, Label4};
    for (int index = 0; index < 4; ++index) {
        TClickLabel* label = labels[index];
        const int left = index == 3 ? lastTipLabelLeft : tipLabelLeft;
        const int labelWidth = std::max(0, width - left);
        const int height = std::max(tipLabelHeight, label->heightForWidth(labelWidth));
        label->setGeometry(left, top, labelWidth, height);
        tipPictures_[index]->move(0, top);
        bottom = top + height;
        // A label of 39 keeps the step of 52; one of 60 steps by 60 + 52 - 39 = 73, so the gap
        // stays 13.
        top += std::max(tipSpacing, height + tipSpacing - tipLabelHeight);
    }
    // Ends at the last label, without the gap that would follow it.
    TipPanel->resize(std::max(0, width), bottom);
}

}  // namespace app
