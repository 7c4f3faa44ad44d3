// The REST handlers under "/rest/", registered on the HTTP server with -rest.
#ifndef YELT_RPCNODE_REST_H
#define YELT_RPCNODE_REST_H

/** Registers the REST path handlers; false stops start-up. */
[[nodiscard]] bool StartRESTHandlers();
/** First shutdown phase: nothing further is started. */
void InterruptRESTHandlers();
/** Removes the REST path handlers. */
void StopRESTHandlers();

#endif
