/*
 * Builds the preview pane: a zoom combo box above a scroll area that holds a QuestionPreview. Each
 * zoom entry carries its percentage as item data, with 0 meaning fit to the pane; ApplyZoom reads
 * that value once at construction and on every change of index.
 */
#include "previewpane.h"

#include "questionpreview.h"
#include "questionview.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QString::fromUtf8("Как покажет станция:"), this));
    top->addStretch();
    Zoom = new QComboBox(this);
    Zoom->setObjectName(QStringLiteral("PreviewZoom"));
    // Data 0 marks fit mode, and ZoomPercent returns it as such.
    Zoom->addItem(QString::fromUtf8("По размеру окна"), 0);
    for (const int percent : {75, 100, 150, 200})
        Zoom->addItem(QString::fromUtf8("%1 %").arg(percent), percent);
    top->addWidget(Zoom);
    layout->addLayout(top);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    Preview = new QuestionPreview;
    m_scroll->setWidget(Preview);
    layout->addWidget(m_scroll, 1);
    connect(Zoom, &QComboBox::currentIndexChanged, this, [this] { ApplyZoom(); });
    ApplyZoom();
}

int PreviewPane::ZoomPercent() const {
    return Zoom->currentData().toInt();
}

void PreviewPane::ApplyZoom() {
    const int percent = ZoomPercent();
    // Fitted, the preview follows the pane; zoomed, it has the station's size times the share.
    m_scroll->setWidgetResizable(percent == 0);
    if (percent > 0)
        Preview->resize(client::QuestionArea.size() * percent / 100);
}
