#pragma once

/// Gives Qt's own texts (the buttons and labels of its dialogs, the platform's error texts) in
/// Russian, whatever the system's language, from the translations Qt is installed with. Without them
/// (not installed) Qt's texts stay English. Called once the application object exists.
void UseQtRussianTexts();
