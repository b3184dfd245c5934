/*
 * Backs the report buttons with a save dialog that returns at once, passing the chosen path on
 * later through a continuation, and opens written files through QDesktopServices.
 */
#include "reportprompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QRegularExpression>
#include <QUrl>

void WidgetReportPrompts::saveFileName(const QString& dir, const QString& filter,
                                       const QString& defaultSuffix,
                                       std::function<void(const QString& path)> chosen) {
    // The dialog is made on the heap with m_parent as its parent, and WA_DeleteOnClose below frees
    // it once it closes.
    auto* dialog = new QFileDialog(m_parent, QString(), dir, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(defaultSuffix);
    // A name typed without an extension takes the one of the type chosen, not always the first type's.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& chosenFilter) {
        // This takes the first "(*.ext" in the filter text: "CSV (*.csv)" gives "csv". A filter
        // without that pattern keeps the suffix set before.
        const QRegularExpressionMatch suffix =
            QRegularExpression(QStringLiteral("\\(\\*\\.(\\w+)")).match(chosenFilter);
        if (suffix.hasMatch())
            dialog->setDefaultSuffix(suffix.captured(1));
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    // fileSelected is emitted only on acceptance, so cancelling never calls chosen. The dialog is
    // the connection's context, so the connection ends when the dialog does.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, std::move(chosen));
    dialog->show();
}

bool WidgetReportPrompts::openDocument(const QString& nativePath) {
    // Returns openUrl's result for the file URL built from the native path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(nativePath));
}
