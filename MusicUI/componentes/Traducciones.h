#pragma once

// The application's language, set once before any widget exists: Spanish (Mexico) as the
// default locale, Qt's own Spanish for its standard dialogs and widgets, and the application's
// wording over Qt's where that differs (the file dialogs). Tests of those screens call it too.
// Later calls do nothing.
void instalarTraducciones();
