/*
 * lanrpc: client of the 6240 LAN-to-GPIB gateway.
 *
 * Instrument RPC (ONC RPC v2 over TCP with record marking, XDR words),
 * the gateway's GPIB bus commands, the unit's configuration program and
 * broadcast discovery of servers, as flat C functions.
 *
 * Conventions:
 * - every function returns a signed 32-bit status; nothing throws;
 * - texts are single-byte and zero-terminated; the library never allocates
 *   memory for its caller;
 * - the library is not thread-safe: one operation at a time (the interrupt
 *   listener thread is the only thread of its own);
 * - transport codes: 0 done, 1 inexact byte count, 2 socket error or reply
 *   time-out, 3 connection closed or channel not open, 4 reply rejected;
 * - a fault that ends a channel of the gateway connection (time-out, reset,
 *   close by the unit, a reply that answers no call of ours) closes that
 *   channel and sets it to -1; the next initEth488 or create_link then
 *   closes the rest and opens the connection afresh. Nothing else reconnects.
 *
 * The function `reboot` below shares its name with a C library function
 * declared in <unistd.h> / <sys/reboot.h>; a translation unit that includes
 * this header should not include those declarations as well.
 */
#ifndef LANRPC_H
#define LANRPC_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(LANRPC_BUILDING)
/* The DLL's module-definition file (lanrpc.def) names every export, with
 * its decorated name: an export attribute here would add undecorated ones. */
#    define LANRPC_API
#  else
#    define LANRPC_API __declspec(dllimport)
#  endif
#  define LANRPC_CALL __stdcall
#else
#  if defined(LANRPC_BUILDING)
#    define LANRPC_API __attribute__((visibility("default")))
#  else
#    define LANRPC_API
#  endif
#  define LANRPC_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- RPC framing and transport ------------------------------------------ */

/* Size of the call buffer (header and arguments) and of the reply buffer. */
#define LANRPC_CALL_BUFFER_SIZE 1196
#define LANRPC_REPLY_BUFFER_SIZE 1116

/* Allocates a zero-filled call buffer (1196 bytes) and reply buffer (1116 bytes); 1 on success, 0 if either allocation failed. */
LANRPC_API int32_t LANRPC_CALL getRpcBuffers(uint8_t **call, uint8_t **reply);
/* Frees each non-null buffer and sets the caller's pointer to null. */
LANRPC_API void LANRPC_CALL freeRpcBuffers(uint8_t **call, uint8_t **reply);
/* Writes the record mark and call header (bytes 0-43); the mark carries 40 + argLength rounded up to 4. */
LANRPC_API void LANRPC_CALL setupRPC(uint8_t *call, uint32_t program, uint32_t version, uint32_t procedure, int32_t argLength);
/* Sends the record in the call buffer (its mark's length + 4 bytes); transport code, 3 if sock is -1; a peer that takes nothing for the reply time-out gives 2. */
LANRPC_API int32_t LANRPC_CALL putRpcMsg(int32_t sock, uint8_t *call);
/* Receives one reply record (all its fragments) and checks xid, type and status; transport code. Replies over 1112 bytes are drained and rejected (4); a reply not complete within the reply time-out gives 2, and a reply with another call's xid gives 4, each closing that channel (a caller's own socket is shut down); a record that arrived behind the reply closes it too. */
LANRPC_API int32_t LANRPC_CALL getRpcReply(int32_t sock, uint8_t *reply);
/* putRpcMsg, then getRpcReply if the send succeeded; transport code. */
LANRPC_API int32_t LANRPC_CALL rpcCommunicate(int32_t sock, uint8_t *call, uint8_t *reply);
/* Sets how long a reply is awaited, in milliseconds (default 30000); returns the previous bound, or -1 (nothing changed) below 1. */
LANRPC_API int32_t LANRPC_CALL setReplyTimeout(int32_t milliseconds);

/* ---- Channels and the gateway connection -------------------------------- */

/* Portmapper channel (TCP 111), -1 when closed. */
LANRPC_API extern int32_t rpcSock;
/* Core channel of the instrument program, -1 when closed. */
LANRPC_API extern int32_t coreSock;
/* Abort channel, opened by the first successful link, -1 when closed. */
LANRPC_API extern int32_t abortSock;
/* Configuration channel, -1 when closed. */
LANRPC_API extern int32_t configSock;

/* Opens the gateway connection (afresh when a fault broke it): 0 failed with nothing left open (also for an empty host or one that does not resolve), 1 open with the configuration channel (or already open), 2 open without it. */
LANRPC_API int32_t LANRPC_CALL initEth488(const char *host);
/* Opens the portmapper channel: 1 if already open, else the socket error of a failed connect (EADDRNOTAVAIL for an empty host or one that does not resolve), else 0. The buffers are not used. */
LANRPC_API int32_t LANRPC_CALL initRPC(const char *host, uint8_t *call, uint8_t *reply);
/* Opens the abort channel to the low 16 bits of port unless open; 1 if open afterwards, else 0. */
LANRPC_API int32_t LANRPC_CALL initAbort(const char *host, int32_t port);
/* Opens a configuration channel to TCP 5556 and stores it in configSock, closing the one it held; 1 on success, else 0 (configSock -1). */
LANRPC_API int32_t LANRPC_CALL initConfig(const char *host);
/* Releases the library's interface link and closes every channel; the socket layer's clean-up result (-1 if it was never started). */
LANRPC_API int32_t LANRPC_CALL disconnectEth488(void);

/* ---- Links --------------------------------------------------------------- */

/* Opens the gateway connection if needed and creates a link to GPIB address primary[,secondary]; the id goes to *linkId on success only. -1 if the connection fails, no name applies or the device name would exceed 63 characters (nothing sent). */
LANRPC_API int32_t LANRPC_CALL create_link(const char *host, int32_t primary, int32_t secondary, int32_t lockTimeout, int32_t *linkId);
/* Releases a link; -1 with the gateway connection closed. */
LANRPC_API int32_t LANRPC_CALL destroy_link(int32_t lid);

/* ---- Device operations ---------------------------------------------------- */
/* Results: 0, -1 (gateway connection not open or a pointer argument null;
 * nothing sent), a transport code 1-4, or the device's error code. A reply
 * that lacks a fixed word of its results (the error word and the words that
 * follow it) is rejected (4): nothing is taken from it. */

/* Device flags: wait for the lock, end indicator, termination character set. */
#define LANRPC_FLAG_WAITLOCK 0x01
#define LANRPC_FLAG_END 0x08
#define LANRPC_FLAG_TERMCHRSET 0x80

/* Writes text (without its terminator) in one call; a text over 1129 characters does not fit a call and is refused with 5, nothing sent. */
LANRPC_API int32_t LANRPC_CALL device_write(int32_t lid, int32_t flags, const char *text);
/* Reads once: *count is the buffer's room on entry (negative: 5, nothing sent), at most 1076 bytes are asked for; stores at most that many bytes, never more than arrived, sets *count to the number stored; no terminator added. A rejected reply gives its non-zero error word, else the transport code. */
LANRPC_API int32_t LANRPC_CALL device_read(int32_t lid, int32_t flags, char *buffer, int32_t *count, char termChar);
/* Reads the status byte into *status (0-255). */
LANRPC_API int32_t LANRPC_CALL device_readstb(int32_t lid, int16_t *status);
/* Sends a group execute trigger to the device. */
LANRPC_API int32_t LANRPC_CALL device_trigger(int32_t lid);
/* Sends a device clear. */
LANRPC_API int32_t LANRPC_CALL device_clear(int32_t lid);
/* Puts the device in remote; -1 if the call cannot be sent. */
LANRPC_API int32_t LANRPC_CALL device_remote(int32_t lid);
/* Returns the device to local; -1 if the call cannot be sent. */
LANRPC_API int32_t LANRPC_CALL device_local(int32_t lid);
/* Takes the link's lock on the device, waiting up to lockTimeout ms when flags has WAITLOCK. */
LANRPC_API int32_t LANRPC_CALL device_lock(int32_t lid, int32_t flags, int32_t lockTimeout);
/* Releases the link's lock. */
LANRPC_API int32_t LANRPC_CALL device_unlock(int32_t lid);
/* Aborts the link's call in progress, on the abort channel (3 if that channel was never opened). */
LANRPC_API int32_t LANRPC_CALL device_abort(int32_t lid);

/* ---- Interrupt channel and service requests ------------------------------ */
/* These use the core channel in whatever state it is in (closed: 3). */

/* Service-request callback, run on the library's listener thread: the handle's bytes (valid during the call only) and their count, never more than the request carried. */
typedef void (LANRPC_CALL *lanrpc_srq_callback)(const char *handle, int32_t length);
/* Sets up the interrupt channel and its listener, offering the unit the core channel's local address, then the host name's other addresses, until it accepts one: 0; 29 if it exists; 17 if no listening socket, no address to offer, or the unit did not connect back within the reply time-out; else the last offer's transport code or device error. */
LANRPC_API int32_t LANRPC_CALL create_intr_chan(void);
/* Tears the interrupt channel down and waits for its listener to end: 0 without a channel (nothing sent), else the device's error or the transport code; closed whatever the result. */
LANRPC_API int32_t LANRPC_CALL destroy_intr_chan(void);
/* Enables a link's service requests with a handle of 1 to 40 bytes and registers the callback, or disables them (length 0) and clears it; 5 for other lengths or a null handle, nothing sent. */
LANRPC_API int32_t LANRPC_CALL device_enable_srq(int32_t lid, const char *handle, int32_t handleLength, lanrpc_srq_callback callback);

/* ---- GPIB bus operations -------------------------------------------------- */
/* Device command calls on a link to the interface; results as for the device
 * operations. */

/* Bus status items. */
#define LANRPC_BUS_REN 1
#define LANRPC_BUS_NDAC 3
#define LANRPC_BUS_ADDRESS 8

/* Reads bus status item `selector` into *value (0-65535, from the first two data bytes; a byte that did not arrive counts 0). */
LANRPC_API int32_t LANRPC_CALL queryBusStatus(int32_t lid, int32_t selector, int32_t *value);
/* Pulses IFC on the bus. */
LANRPC_API int32_t LANRPC_CALL sendIFC(int32_t lid);
/* Sends the command bytes of a zero-terminated string with ATN asserted; -1 (nothing sent) for an empty string or one over 128 bytes. */
LANRPC_API int32_t LANRPC_CALL sendCmd(int32_t lid, const char *bytes);
/* Asserts ATN when flag is not 0, else releases it. */
LANRPC_API int32_t LANRPC_CALL setATN(int32_t lid, int32_t flag);
/* Asserts REN when flag is not 0, else releases it; -1 if the call cannot be sent. */
LANRPC_API int32_t LANRPC_CALL setREN(int32_t lid, int32_t flag);
/* Reads the gateway's own GPIB address into *address (bus status item 8). */
LANRPC_API int32_t LANRPC_CALL busAddress(int32_t lid, int32_t *address);
/* Sets the gateway's own GPIB address (its low 16 bits are sent). */
LANRPC_API int32_t LANRPC_CALL setBusAddress(int32_t lid, int32_t address);

/* ---- Listener search ------------------------------------------------------ */
/* Address lists are 16-bit entries ended by -1; valid addresses are 0 to 30. */

/* Finds the instruments at the listed primary addresses (the gateway's own is skipped) under a 2-second lock; writes at most maxResults entries, each the primary address or (0x60 + n) * 256 + primary for one answering only at secondary n, then -1 (results needs maxResults + 1 entries). -2 for an address out of range; -1 for a negative maxResults (nothing sent or written). */
LANRPC_API int32_t LANRPC_CALL findListeners(int32_t lid, const int16_t *addresses, int16_t *results, int32_t maxResults);
/* Probes primary[,secondary] (secondary 0: none; both 0 to 30, else -2 and nothing sent); on success *present is the NDAC state, non-zero when an instrument took the address. */
LANRPC_API int32_t LANRPC_CALL devPresent(int32_t lid, int32_t *present, int32_t primary, int32_t secondary);

/* ---- Configuration program: text settings --------------------------------- */
/* Configuration operations return 0, the unit's status word, -1 (exchange
 * failed, or a reply without its status word and the fixed words after it:
 * nothing is taken from it), 5 (argument refused, nothing sent), 6
 * (configuration channel not open). direction: 0 reads from the unit, 1 writes. */

/* GPIB interface name; writes take at most 32 characters; reads copy at most 32 characters and a NUL (text needs 33 bytes). */
LANRPC_API int32_t LANRPC_CALL interface_name(int32_t direction, char *text);
/* Network host name; writes take at most 32 characters; reads copy at most 32 characters and a NUL (text needs 33 bytes). */
LANRPC_API int32_t LANRPC_CALL hostname(int32_t direction, char *text);

/* ---- Configuration program: maintenance and identity ---------------------- */

/* Makes the unit reload its saved settings. */
LANRPC_API int32_t LANRPC_CALL reload_config(void);
/* Makes the unit reset its settings to the factory's. */
LANRPC_API int32_t LANRPC_CALL reload_factory(void);
/* Makes the unit save its settings. */
LANRPC_API int32_t LANRPC_CALL commit_config(void);
/* Makes the unit reboot; it answers first, then drops every connection. */
LANRPC_API int32_t LANRPC_CALL reboot(void);
/* Firmware revision text; writes send at most 7 characters; after every completed exchange copies the reply's text to its NUL, at most 1080 characters and a NUL, never past what arrived. */
LANRPC_API int32_t LANRPC_CALL fw_revision(int32_t direction, char *text);
/* Identification string; with status 0 copies at most the reply's stated length (never past what arrived, at most 1080 characters) up to its first NUL, and a NUL; a failed exchange empties text and gives the rejected reply's non-zero first word, else the transport code. */
LANRPC_API int32_t LANRPC_CALL idnReply(char *text);
/* Error log: 0 after every completed exchange, with at most 270 values (never more than the reply holds) in logValues and their number in *logCount; a failed exchange sets *logCount to 0 and gives the rejected reply's non-zero first word, else the transport code. */
LANRPC_API int32_t LANRPC_CALL errorLogger(int32_t *logCount, int32_t *logValues);
/* Serial number, an 8-byte field sent as it is; after every completed exchange at most 8 bytes of the reply (never past what arrived) are copied into it. */
LANRPC_API int32_t LANRPC_CALL serial_number(int32_t direction, char *serial8);
/* MAC address as 12 hexadecimal digits (other characters count 0, the text ends at its terminator); after every completed exchange text receives the unit's 12 upper-case digits and a NUL (13 bytes). */
LANRPC_API int32_t LANRPC_CALL mac_address(int32_t direction, char *text);

/* ---- Configuration program: flash programming ----------------------------- */
/* Both send 1024-byte data records and block-end records one at a time and
 * stop at the first failing record; they return 0 (every record accepted),
 * 5 (argument or file refused, nothing sent), 6 (configuration channel not
 * open, tested after the files were read), 9 (no memory for the image), the
 * failing record's transport code 1-4, or the unit's status for it. */

/* Sends the file at path (1 to 327679 bytes) and a checksum byte into area -1 (boot, at 0x00000), 0 or 100 (factory code, at 0x10000), 1 (at 0x50000) or 101 (user program, at 0x60000); any other area gives 5. */
LANRPC_API int32_t LANRPC_CALL flash_file(int32_t area, const char *path);
/* Packs the ':'-separated files (ending at an empty name; at most 32, names of at most 27 characters without a backslash or '/', each under 64512 bytes, together within 64512) into the 64 KiB page image and sends it. */
LANRPC_API int32_t LANRPC_CALL flash_webservice(const char *list);

/* ---- Configuration program: parameters ------------------------------------ */
/* Word settings: a write of a switch other than 0 or 1, or of an end-of-string
 * character outside 0-255, is refused with 5. After every completed exchange
 * *value receives the unit's value, except for the three addresses, which
 * receive it only on a read the unit accepted (status 0). Addresses hold the
 * first dotted-decimal octet in the most significant byte. */

/* Communication time-out (integer). */
LANRPC_API int32_t LANRPC_CALL comm_timeout(int32_t direction, int32_t *value);
/* Static IP address instead of an assigned one (switch). */
LANRPC_API int32_t LANRPC_CALL static_ip_mode(int32_t direction, int32_t *value);
/* IP address (address). */
LANRPC_API int32_t LANRPC_CALL ip_number(int32_t direction, uint32_t *value);
/* Network mask (address). */
LANRPC_API int32_t LANRPC_CALL netmask(int32_t direction, uint32_t *value);
/* Default gateway (address). */
LANRPC_API int32_t LANRPC_CALL gateway(int32_t direction, uint32_t *value);
/* Keep-alive time (integer). */
LANRPC_API int32_t LANRPC_CALL keepalive(int32_t direction, int32_t *value);
/* The unit's GPIB address (integer). */
LANRPC_API int32_t LANRPC_CALL gpib_address(int32_t direction, int32_t *value);
/* System controller on the bus (switch). */
LANRPC_API int32_t LANRPC_CALL system_controller(int32_t direction, int32_t *value);
/* REN asserted by the unit (switch). */
LANRPC_API int32_t LANRPC_CALL ren_mode(int32_t direction, int32_t *value);
/* End-of-string comparison on all 8 bits (switch). */
LANRPC_API int32_t LANRPC_CALL eos_8bit_mode(int32_t direction, int32_t *value);
/* Automatic end-of-string handling (switch). */
LANRPC_API int32_t LANRPC_CALL auto_eos_mode(int32_t direction, int32_t *value);
/* End-of-string character in use (switch). */
LANRPC_API int32_t LANRPC_CALL eos_active_mode(int32_t direction, int32_t *value);
/* End-of-string character (0-255). */
LANRPC_API int32_t LANRPC_CALL eos_char(int32_t direction, int32_t *value);
/* Compatibility mode (switch). */
LANRPC_API int32_t LANRPC_CALL agilent_mode(int32_t direction, int32_t *value);
/* 6285 mode (switch). */
LANRPC_API int32_t LANRPC_CALL activate6285(int32_t direction, int32_t *value);
/* 6285 address list, 16 words: low byte primary 0-30, high byte 0 or secondary byte 0x60-0x7E, ended by 0xFFFF (other words refused with 5 on a write); with status 0 rewritten from the unit, at most 16 words, ended by 0xFFFF unless all 16 are used. */
LANRPC_API int32_t LANRPC_CALL addresses6285(int32_t direction, uint16_t *list16);

/* ---- Server discovery ----------------------------------------------------- */

/* index 0: broadcasts a search from every address of every interface that is up (not loopback) and returns how many servers answered (0-256), copying the first one's address into text; index 1 to count-1: copies that entry, returns the count; other indexes give -1. Copies at most 16 bytes (15 characters and a NUL); text untouched when nothing is copied. -1 when the search cannot start. */
LANRPC_API int32_t LANRPC_CALL findLanrpcServer(int32_t index, char *text);


/* ==== Sessions: the second family ========================================== */
/* Each session is one gateway connection with everything it owns; sessions
 * are independent and may be used from any thread: calls on one session are
 * serialized, calls on two sessions run in parallel. The exports above work
 * on the library's default session. This family prints nothing: what the
 * library has to say goes to the session's trace callback.
 *
 * One code space: 0 done; the negative LANRPC_E_ codes below are the
 * library's own failures; a positive code is the unit's or the device's
 * error word as it arrived. lanrpc_strerror names every code.
 *
 * Callbacks (service requests, trace, progress) receive the context pointer
 * given with them. Service-request callbacks run on the session's listener
 * thread outside every session lock: they may call their own session, and
 * the session may be closed from any thread (also from the callback). */

typedef struct lanrpc_session lanrpc_session;

typedef struct lanrpc_options {
  int32_t size;               /* sizeof(lanrpc_options); 0-filled = defaults */
  int32_t reply_timeout_ms;   /* 0: 30000; also bounds each send */
  int32_t connect_timeout_ms; /* 0: 5000 */
  const char *bind_interface; /* NULL or "": any; else every socket of the session is bound to this interface */
} lanrpc_options;

typedef void (LANRPC_CALL *lanrpc_srq_handler)(void *context, const char *handle, int32_t length);
typedef void (LANRPC_CALL *lanrpc_trace_callback)(void *context, const char *line);
typedef void (LANRPC_CALL *lanrpc_progress_callback)(void *context, int32_t done, int32_t total);

#define LANRPC_OK 0
#define LANRPC_E_ARGUMENT (-1)      /* an argument was refused; nothing was sent */
#define LANRPC_E_NOT_OPEN (-2)      /* the connection, or the channel the call needs, is not open */
#define LANRPC_E_TIMEOUT (-3)       /* no reply (or no room to send) within the reply time-out; channel closed */
#define LANRPC_E_SOCKET (-4)        /* a socket error; channel closed */
#define LANRPC_E_PEER_CLOSED (-5)   /* the unit closed the connection; channel closed */
#define LANRPC_E_REJECTED (-6)      /* a reply was rejected: another call's, not accepted, too long or too short */
#define LANRPC_E_INEXACT (-7)       /* a byte count did not come out exact */
#define LANRPC_E_HOST (-8)          /* the host text names no address */
#define LANRPC_E_CONNECT (-9)       /* the unit could not be connected to */
#define LANRPC_E_INTERFACE (-10)    /* the bind interface does not exist or cannot be used */
#define LANRPC_E_FILE (-11)         /* a file could not be read, or its size is out of range */
#define LANRPC_E_NO_MEMORY (-12)    /* memory could not be had */
#define LANRPC_E_INTERRUPT (-13)    /* the interrupt channel could not be set up */
#define LANRPC_E_CLOSING (-14)      /* the session is being closed */
#define LANRPC_E_UNKNOWN_NAME (-15) /* no setting of that name */
#define LANRPC_E_NOT_FOUND (-16)    /* nothing answered (an instrument probe, a search) */

/* The library's version, "major.minor.patch". */
LANRPC_API const char *LANRPC_CALL lanrpc_version(void);
/* The name and meaning of a code of this family ("LANRPC_E_TIMEOUT: ..."); positive codes read "device or unit error N". Never null. */
LANRPC_API const char *LANRPC_CALL lanrpc_strerror(int32_t code);

/* Opens a session to host (address or name): connects, looks up the programs, reads the interface name; *session receives it only on success. LANRPC_E_ARGUMENT (bad options or pointers), _HOST, _INTERFACE, _CONNECT, or a transport code. */
LANRPC_API int32_t LANRPC_CALL lanrpc_open(const char *host, const lanrpc_options *options, lanrpc_session **session);
/* Ends the session: releases the library's own link, closes every channel (the unit then drops the caller's links), ends its listener. Null is ignored. */
LANRPC_API void LANRPC_CALL lanrpc_close(lanrpc_session *session);
/* Gives the default session (the exports above) these options: time-outs and the bind interface; the connection is reopened on its next link. LANRPC_E_ARGUMENT for bad options. */
LANRPC_API int32_t LANRPC_CALL lanrpc_set_default_options(const lanrpc_options *options);
/* Sets (or with a null callback clears) the trace callback of a session, or of the default session for a null session: one line per exchange (channel, procedure, xid, result, time) and whatever else the library has to say. */
LANRPC_API int32_t LANRPC_CALL lanrpc_set_trace(lanrpc_session *session, lanrpc_trace_callback callback, void *context);

/* Links to GPIB address primary[,secondary] (primary 0: the gateway's interface itself); reopens a connection a fault broke. *lid on success only. */
LANRPC_API int32_t LANRPC_CALL lanrpc_link(lanrpc_session *session, int32_t primary, int32_t secondary, int32_t lockTimeoutMs, int32_t *lid);
/* Releases a link. */
LANRPC_API int32_t LANRPC_CALL lanrpc_unlink(lanrpc_session *session, int32_t lid);
/* Writes length bytes (at most 1129) in one call with the flags (LANRPC_FLAG_END: end indicator); *written (optional) gets the count the device took. */
LANRPC_API int32_t LANRPC_CALL lanrpc_write(lanrpc_session *session, int32_t lid, const void *data, int32_t length, int32_t flags, int32_t *written);
/* Reads at most room bytes (at most 1076 a call) up to the end or term (with LANRPC_FLAG_TERMCHRSET); *count the bytes stored; *reason (optional) the device's reason bits. */
LANRPC_API int32_t LANRPC_CALL lanrpc_read(lanrpc_session *session, int32_t lid, void *buffer, int32_t room, int32_t flags, char term, int32_t *count, int32_t *reason);
/* The device's status byte. */
LANRPC_API int32_t LANRPC_CALL lanrpc_readstb(lanrpc_session *session, int32_t lid, int32_t *status);
/* Device trigger, clear, remote, local, unlock, and abort (on the abort channel). */
LANRPC_API int32_t LANRPC_CALL lanrpc_trigger(lanrpc_session *session, int32_t lid);
LANRPC_API int32_t LANRPC_CALL lanrpc_clear(lanrpc_session *session, int32_t lid);
LANRPC_API int32_t LANRPC_CALL lanrpc_remote(lanrpc_session *session, int32_t lid);
LANRPC_API int32_t LANRPC_CALL lanrpc_local(lanrpc_session *session, int32_t lid);
LANRPC_API int32_t LANRPC_CALL lanrpc_unlock(lanrpc_session *session, int32_t lid);
LANRPC_API int32_t LANRPC_CALL lanrpc_abort(lanrpc_session *session, int32_t lid);
/* Locks the device (flags: LANRPC_FLAG_WAITLOCK waits up to lockTimeoutMs). */
LANRPC_API int32_t LANRPC_CALL lanrpc_lock(lanrpc_session *session, int32_t lid, int32_t flags, int32_t lockTimeoutMs);

/* Enables service requests on a link with a handle of 1 to 40 bytes (sets up the interrupt channel when needed); handler(context, handle, length) runs on the listener thread for each. A null handler disables them. */
LANRPC_API int32_t LANRPC_CALL lanrpc_srq_enable(lanrpc_session *session, int32_t lid, const void *handle, int32_t length, lanrpc_srq_handler handler, void *context);

/* Bus commands on a link to the interface: status item (LANRPC_BUS_*), interface clear, raw command bytes, ATN, REN, the gateway's own address. */
LANRPC_API int32_t LANRPC_CALL lanrpc_bus_status(lanrpc_session *session, int32_t lid, int32_t selector, int32_t *value);
LANRPC_API int32_t LANRPC_CALL lanrpc_send_ifc(lanrpc_session *session, int32_t lid);
LANRPC_API int32_t LANRPC_CALL lanrpc_send_command(lanrpc_session *session, int32_t lid, const char *bytes);
LANRPC_API int32_t LANRPC_CALL lanrpc_set_atn(lanrpc_session *session, int32_t lid, int32_t flag);
LANRPC_API int32_t LANRPC_CALL lanrpc_set_ren(lanrpc_session *session, int32_t lid, int32_t flag);
LANRPC_API int32_t LANRPC_CALL lanrpc_bus_address(lanrpc_session *session, int32_t lid, int32_t *address);
LANRPC_API int32_t LANRPC_CALL lanrpc_set_bus_address(lanrpc_session *session, int32_t lid, int32_t address);
/* The listener search of findListeners: results gets at most maxResults entries and a -1 (maxResults + 1 entries); *found (optional) the number found. */
LANRPC_API int32_t LANRPC_CALL lanrpc_find_listeners(lanrpc_session *session, int32_t lid, const int16_t *addresses, int16_t *results, int32_t maxResults, int32_t *found);
/* Probes primary[,secondary]: *present non-zero when an instrument took the address. */
LANRPC_API int32_t LANRPC_CALL lanrpc_device_present(lanrpc_session *session, int32_t lid, int32_t primary, int32_t secondary, int32_t *present);

/* The name of setting index (0, 1, ...: the word settings, then the text settings), null past the last: comm_timeout, static_ip_mode, ip_number, ..., interface_name, hostname. */
LANRPC_API const char *LANRPC_CALL lanrpc_setting_name(int32_t index);
/* 1 for a text setting (interface_name, hostname), 0 for a word setting, LANRPC_E_UNKNOWN_NAME otherwise. */
LANRPC_API int32_t LANRPC_CALL lanrpc_setting_is_text(const char *name);
/* Reads a word setting by its name; ip_number, netmask and gateway are 32-bit numbers with the first octet in the top byte (192.168.0.254 reads 0xC0A800FE). */
LANRPC_API int32_t LANRPC_CALL lanrpc_get_setting(lanrpc_session *session, const char *name, uint32_t *value);
/* Writes a word setting by its name; out-of-range values are refused (LANRPC_E_ARGUMENT). */
LANRPC_API int32_t LANRPC_CALL lanrpc_set_setting(lanrpc_session *session, const char *name, uint32_t value);
/* Reads a text setting into text (room at least 33 bytes). */
LANRPC_API int32_t LANRPC_CALL lanrpc_get_text(lanrpc_session *session, const char *name, char *text, int32_t room);
/* Writes a text setting (at most 32 characters). */
LANRPC_API int32_t LANRPC_CALL lanrpc_set_text(lanrpc_session *session, const char *name, const char *text);

/* The unit's identification string into text (room bytes, at least 2). */
LANRPC_API int32_t LANRPC_CALL lanrpc_idn(lanrpc_session *session, char *text, int32_t room);
/* Serial number: read into serial9 (8 characters and a NUL), or write its first 8 characters (direction 1). */
LANRPC_API int32_t LANRPC_CALL lanrpc_serial_number(lanrpc_session *session, int32_t direction, char *serial9);
/* MAC address as 12 hexadecimal digits: read into mac13, or write (direction 1). */
LANRPC_API int32_t LANRPC_CALL lanrpc_mac_address(lanrpc_session *session, int32_t direction, char *mac13);
/* Firmware revision text (at most 7 characters): read into revision8, or write (direction 1). */
LANRPC_API int32_t LANRPC_CALL lanrpc_fw_revision(lanrpc_session *session, int32_t direction, char *revision8);
/* The unit's error log: at most room values (room up to 270), *count the number stored. */
LANRPC_API int32_t LANRPC_CALL lanrpc_error_log(lanrpc_session *session, int32_t *values, int32_t room, int32_t *count);
/* Maintenance: reload the saved settings, reset to the factory's, save the settings, reboot (the connection is gone afterwards). */
LANRPC_API int32_t LANRPC_CALL lanrpc_reload_config(lanrpc_session *session);
LANRPC_API int32_t LANRPC_CALL lanrpc_reload_factory(lanrpc_session *session);
LANRPC_API int32_t LANRPC_CALL lanrpc_save_config(lanrpc_session *session);
LANRPC_API int32_t LANRPC_CALL lanrpc_reboot(lanrpc_session *session);

/* Programs the file at path into a flash area as flash_file does; progress(context, bytesDone, bytesTotal) after each accepted record (optional). */
LANRPC_API int32_t LANRPC_CALL lanrpc_flash_file(lanrpc_session *session, int32_t area, const char *path, lanrpc_progress_callback progress, void *context);
/* Programs the web pages listed (as flash_webservice takes them) with the same progress. */
LANRPC_API int32_t LANRPC_CALL lanrpc_flash_pages(lanrpc_session *session, const char *list, lanrpc_progress_callback progress, void *context);

/* Broadcast search for servers through one interface (null or "": every interface that is up, not loopback), waiting waitMs (0: the search's own 8 passes) ; at most room addresses (16 bytes each) into addresses, *count the number found (may exceed room). */
LANRPC_API int32_t LANRPC_CALL lanrpc_discover(const char *interfaceName, int32_t waitMs, char (*addresses)[16], int32_t room, int32_t *count);

#ifdef __cplusplus
}
#endif

#endif /* LANRPC_H */
