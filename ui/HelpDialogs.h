#pragma once

class QWidget;

namespace vendrik {

// The manual, in a dialog modal to `parent`: how a file is cleaned, where the outputs and the
// header list go (naming this run's start folder and settings file), what each kind of header
// removes, and the complete cleaning. Returns when the user has closed it.
void ShowManual(QWidget* parent);

// The About box: the version, what the program does, its licence and its home page.
void ShowAbout(QWidget* parent);

} // namespace vendrik
