#include "serverchoice.h"

#include "serveroffers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace client {

ServerChoice::ServerChoice(const std::vector<DiscoveryOffer>& offers, QWidget* parent)
    : QDialog(parent), m_offers(OffersByName(offers)) {
    setObjectName(QStringLiteral("ServerChoice"));
    setWindowTitle(QString::fromUtf8("Выбор тестирования"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QString::fromUtf8("В сети идут несколько тестирований. Выберите своё:"), this));
    Testings = new QListWidget(this);
    Testings->setObjectName(QStringLiteral("Testings"));
    for (const DiscoveryOffer& offer : m_offers)
        Testings->addItem(OfferLabel(offer));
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

    connect(Testings, &QListWidget::currentRowChanged, this,
            [this](int row) { Choose->setEnabled(row >= 0); });
    connect(Testings, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(Choose, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, [this] {
        const int row = Testings->currentRow();
        if (row >= 0)
            Q_EMIT Chosen(m_offers[static_cast<std::size_t>(row)]);
    });
}

} // namespace client
