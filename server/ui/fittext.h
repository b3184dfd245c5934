#pragma once

#include <initializer_list>

class QWidget;

/// The designed sizes fit the designed font; where the font in use is wider (another face, a scaled
/// screen), controls that share one place grow together to the widest of their texts, moving left
/// rather than past the right edge they may reach.
void FitText(std::initializer_list<QWidget*> controls, int rightEdge);
