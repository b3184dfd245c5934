/*
 * Builds the texts users read of errors: a message with its subject on a second line, the subjects
 * for files and ports, and the message of any caught exception.
 */
#include "apperror.h"

Utf8Text MessageAbout(const Utf8Text& text, const Utf8Text& subject) {
    // With no subject, the text stands alone without a trailing line break.
    return subject.empty() ? text : text + "\n" + subject;
}

Utf8Text FileSubject(const QString& displayPath) {
    return "Файл: " + Utf8Text(displayPath);
}

Utf8Text PortSubject(int port) {
    return "Порт: " + Utf8Text::Number(port);
}

Utf8Text AppError::Message() const {
    return MessageAbout(Text(), m_subject);
}

Utf8Text ErrorMessage(const std::exception& error) {
    // Only an AppError carries a subject; any other exception gives its what(), read as UTF-8.
    if (const auto* app = dynamic_cast<const AppError*>(&error))
        return app->Message();
    return Utf8Text::FromUtf8(error.what());
}
