/*
 * Lets the examinee pick one of several discovered testings from a list of server addresses and
 * testing names. The constructor fills the list from m_offers in order, so a line's row is its
 * index in m_offers. "Начать" stays disabled until a line is current. Accepting the dialogue, by
 * that button or by a double click, emits Chosen with the offer of the current row; rejecting it
 * emits nothing.
 */
#include "serverchoice.h"

#include "serveroffers.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace client {

ServerChoice::ServerChoice(const std::vector<DiscoveryOffer>& offers, QWidget* parent)
    : QDialog(parent), m_offers(OffersByName(offers)) {
    setObjectName(QStringLiteral("ServerChoice"));
    setWindowTitle(QString::fromUtf8("Выбор тестирования"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QString::fromUtf8("В сети идут несколько тестирований. Выберите своё:"), this));
    Testings = new QTreeWidget(this);
    Testings->setObjectName(QStringLiteral("Testings"));
    Testings->setRootIsDecorated(false);
    Testings->setHeaderLabels({QString::fromUtf8("Адрес сервера"), QString::fromUtf8("Тестирование")});
    // The address keeps its width whatever the name: a long name is cut, the address never.
    Testings->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Testings->header()->setStretchLastSection(true);
    for (const OfferLine& line : OfferLines(m_offers)) {
        // Each item is appended as a top-level row of Testings, so its row index is its position
        // in this loop.
        auto* item = new QTreeWidgetItem(Testings, {line.Address, line.Testing});
        // The whole name is also given as a tooltip, because the stretched column may cut it.
        item->setToolTip(1, line.Testing);
        // A line whose NameShared flag is set has its name drawn in red.
        if (line.NameShared)
            item->setForeground(1, QBrush(Qt::red));
    }
    layout->addWidget(Testings);
    auto* buttons = new QHBoxLayout;
    Choose = new QPushButton(QString::fromUtf8("Начать"), this);
    Choose->setObjectName(QStringLiteral("Choose"));
    Choose->setDefault(true);
    Choose->setEnabled(false);
    Cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(Choose);
    buttons->addWidget(Cancel);
    layout->addLayout(buttons);

    // currentItemChanged passes null when the list loses its current item, and that disables
    // "Начать" again.
    connect(Testings, &QTreeWidget::currentItemChanged, this,
            [this](const QTreeWidgetItem* item) { Choose->setEnabled(item != nullptr); });
    connect(Testings, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(Choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both ways of accepting end here. indexOfTopLevelItem gives -1 when there is no current item,
    // and then no offer is emitted.
    connect(this, &QDialog::accepted, this, [this] {
        const int row = Testings->indexOfTopLevelItem(Testings->currentItem());
        if (row >= 0)
            Q_EMIT Chosen(m_offers[static_cast<std::size_t>(row)]);
    });
}

} // namespace client
