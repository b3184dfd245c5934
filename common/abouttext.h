#pragma once

#include <QString>

/// The text of a program's About box: its caption, then the authors, the version and the date in
/// two columns. The columns are a table the message box lays out, so that the values line up in
/// whatever face the box uses, where blanks line them up in one face only.
QString AboutText(const QString& caption);
