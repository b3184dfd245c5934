#pragma once

#include "bank.h"

#include <QString>
#include <QStringList>

/// The key of a typed question: the best accepted answer an examinee can be marked right with, as the
/// server's own judging decides, numbers in their shortest form with a point. Returns why no answer can
/// be (empty when one can) and notes what else was not carried.
QString ChooseTypedKey(const BankQuestion& question, QString& chosen, QStringList& notes);
