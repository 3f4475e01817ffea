/*
 * Leaves the layout untouched, so calling it has no effect.
 */
#include "platform/ui/sidebar_configuration.h"

void CSidebarConfiguration::EnableDefaultAttributes(CNetworkEditorLayout&) {}
