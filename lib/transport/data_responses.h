// Data responses (the answer to a KR41_DataReq, as an XML "data" document) and progress reports.
// The one thing the library learns from them is whether the gauge supports the HID handshake.
#pragma once

#include <string>

#include "lib/transport/packet.h"
#include "lib/transport/packet_handler.h"
#include "xmldoc/xmldoc.h"

namespace ombrix {

void OnDataRespStart(CHandlerWnd& handler, const DATPacket& packet);
void OnDataResp(CHandlerWnd& handler, const DATPacket& packet);
// Parses the data response; "yes" in "krxx_hid_handshake_support" sets the handshake flag.
void OnDataRespEnd(CHandlerWnd& handler, const DATPacket& packet);
// Keeps the totals of a progress report for hosts that show them (download_progress.h).
void OnProgress(CHandlerWnd& handler, const DATPacket& packet);

// Sets g_bHidHandshakeSupport when bSet is non-zero. Nothing ever clears it: once a gauge has
// confirmed the handshake, every later download in the process acknowledges.
void SetHidHandshakeSupport(int bSet);

// The text of the child element `name` of `node`, white space removed from both ends, in `out`
// (narrow text). 0 when found, 1 when `node` is null or there is no such child or it is empty.
int GetChildText(const xmldoc::Node& node, const std::string& name, std::string& out);

}  // namespace ombrix
