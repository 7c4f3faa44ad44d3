// Options that other options imply, filled in before anything reads them.
#ifndef YELT_NODE_INTERACTION_H
#define YELT_NODE_INTERACTION_H

// Soft-sets the derived options in g_argStore (listening, DNS seeding, port
// mapping, discovery, onion listening, whitelist relaying) and logs each one
// it stored. A value the user gave always wins. Call once per process.
void InitParameterInteraction();

#endif
