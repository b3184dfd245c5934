#pragma once

#include "discovery.h"

#include <QDialog>

#include <functional>
#include <vector>

class QTreeWidget;
class QPushButton;

namespace client {

/// The examinee's choice among the testings that several servers run: one line per testing, by name,
/// the server's address in a column of its own.
/// It opens without blocking; "Начать" (or a double click) hands the chosen offer over, "Отмена"
/// and closing the window hand over nothing.
class ServerChoice : public QDialog {
    Q_OBJECT
  public:
    ServerChoice(const std::vector<DiscoveryOffer>& offers, QWidget* parent = nullptr);

    QTreeWidget* Testings; // the address, then the testing
    QPushButton* Choose;   // "Начать"
    QPushButton* Cancel;   // "Отмена"

  Q_SIGNALS:
    void Chosen(const DiscoveryOffer& offer);

  private:
    std::vector<DiscoveryOffer> m_offers; // in the order of the lines
};

} // namespace client
