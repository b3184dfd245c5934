// The protocol window's orders of its rows: the name's heading cycles the name orders, as designed;
// a result's heading orders the rows by that test's percent or grade.

#include "protoform.h"

#include <QComboBox>
#include <QStandardItemModel>

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The sections while no testing is loaded; a loaded one gives each test its own.
const char* const SectionCaptions[] = {"Имя", "Результат", "Оценка"};

} // namespace

void Tprotoform::HeaderControl1SectionClick(int section) {
    if (m_model->ResultOf(section)) {
        // A new column starts with the highest result; the same one goes on to the lowest, then back.
        if (section != m_resultColumn) {
            m_resultColumn = section;
            m_highestFirst = true;
        } else if (m_highestFirst) {
            m_highestFirst = false;
        } else {
            m_resultColumn = 0;
        }
        m_sortOrder = SortOrder::LogOrder;
    } else if (section == 0) {
        m_resultColumn = 0;
        m_sortOrder = static_cast<SortOrder>((static_cast<int>(m_sortOrder) + 1) % 3);
        m_protocol.SortEntriesByName();
    }
    ShowEntries();
    ComboBox2->setCurrentIndex(m_resultColumn ? -1 : static_cast<int>(m_sortOrder));
}

RowOrder Tprotoform::ChosenOrder() const {
    if (const std::optional<ResultColumn> result = m_model->ResultOf(m_resultColumn))
        return RowOrder::ByResult(m_protocol, *result, m_highestFirst);
    return m_sortOrder;
}

QString Tprotoform::SectionCaption(int section) const {
    const bool loaded = m_protocol.ProtocolTestCount() > 0;
    QString caption =
        loaded ? m_model->headerData(section, Qt::Horizontal).toString() : Text(SectionCaptions[section]);
    if (section == 0 && m_resultColumn == 0 && m_sortOrder != SortOrder::LogOrder)
        caption += m_sortOrder == SortOrder::NameAscending ? Text(" (+)") : Text(" (-)");
    else if (section != 0 && section == m_resultColumn)
        caption += m_highestFirst ? Text(" (-)") : Text(" (+)");
    return caption;
}
