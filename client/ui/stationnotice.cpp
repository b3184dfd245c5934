/*
 * Keeps one text per reason in a map ordered by Reason and shows the text of the greatest reason
 * told, hiding the label once none is left. AwaitReply tells Reply only after a single-shot timer
 * of ReplyDelayMs. Ending the wait stops that timer and ends Reply.
 */
#include "stationnotice.h"

#include "designlayout.h"

#include <QTimer>

namespace client {

StationNotice::StationNotice(QWidget* parent) : QLabel(parent), m_replyDelay(new QTimer(this)) {
    // The middle of the designed window, over the question's area.
    Place(this, QStringLiteral("Notice"), QRect(104, 190, 600, 130), false);
    SetDesignFont(this, Sized(DesignFont(font()), 24, true));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    // Clicks pass through the notice to the controls under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_replyDelay->setSingleShot(true);
    m_replyDelay->setInterval(ReplyDelayMs);
    connect(m_replyDelay, &QTimer::timeout, this,
            [this] { Tell(Reason::Reply, QString::fromUtf8("Ждём ответа сервера…")); });
}

void StationNotice::Tell(Reason reason, const QString& text) {
    // Telling a reason again replaces its text. For example, with Reply and Search told, Search is
    // shown; End(Search) then shows Reply.
    m_told[reason] = text;
    ShowMostPressing();
}

void StationNotice::End(Reason reason) {
    m_told.erase(reason);
    ShowMostPressing();
}

void StationNotice::AwaitReply(bool owed) {
    if (!owed) {
        m_replyDelay->stop();
        End(Reason::Reply);
    } else if (!m_replyDelay->isActive() && !m_told.contains(Reason::Reply)) {
        m_replyDelay->start();
    }
}

void StationNotice::ShowMostPressing() {
    if (m_told.empty()) {
        hide();
        return;
    }
    // rbegin is the greatest key, so Outage wins over Search, Reply and Examiner.
    setText(m_told.rbegin()->second);
    raise();
    show();
}

} // namespace client
