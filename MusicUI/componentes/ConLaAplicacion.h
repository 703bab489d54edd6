#pragma once

class QObject;

// Deletes the object as soon as the application object starts to be destroyed, while it still
// dispatches. A process-wide object made a child of the application would only go once the
// application has stopped: a network manager among its members keeps a thread of its own
// running until then, and an event that thread delivers in the meantime crashes the process
// as it ends.
void borrarConLaAplicacion(QObject* objeto);
