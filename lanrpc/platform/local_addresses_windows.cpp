// The host's IPv4 addresses and interfaces from GetAdaptersAddresses.
// An interface is named by its friendly name ("Ethernet", or the system's
// own name of it under Wine) or by its adapter name (the GUID text).
#include "platform/local_addresses.h"
#include "platform/sockets_windows.h"

#include <iphlpapi.h>

#include <cstring>
#include <string>
#include <vector>

namespace lanrpc::platform {
namespace {

// The adapter list, or an empty buffer when it cannot be read.
std::vector<unsigned char> adapterList() {
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  // On ERROR_BUFFER_OVERFLOW, GetAdaptersAddresses writes the size it needs into `size`, so each
  // retry allocates that much. The list can grow between calls, hence up to four tries. Any other
  // result, such as no adapters at all, gives an empty buffer.
  for (int attempt = 0; attempt < 4; ++attempt) {
    buffer.assign(size, 0);
    const ULONG result =
        GetAdaptersAddresses(AF_INET, kFlags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    if (result == ERROR_SUCCESS) return buffer;
    if (result != ERROR_BUFFER_OVERFLOW) break;
  }
  buffer.clear();
  return buffer;
}

const IP_ADAPTER_ADDRESSES *first(const std::vector<unsigned char> &list) {
  // An empty buffer stands for a failed read, so loops over the adapters start at null and run
  // zero times.
  return list.empty() ? nullptr : reinterpret_cast<const IP_ADAPTER_ADDRESSES *>(list.data());
}

std::string narrow(const wchar_t *text) {
  std::string out;
  if (text == nullptr) return out;
  // With a length of -1 the count includes the terminating NUL, so 1 or less means an empty text
  // or a failed conversion.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return out;
  out.resize(static_cast<size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  // Drops the NUL that the second call wrote into the last byte.
  out.resize(static_cast<size_t>(length - 1));
  return out;
}

bool named(const IP_ADAPTER_ADDRESSES &adapter, const char *name) {
  // A name matches either the adapter name or the friendly name after UTF-8 conversion, compared
  // exactly.
  return (adapter.AdapterName != nullptr && std::strcmp(adapter.AdapterName, name) == 0) ||
         narrow(adapter.FriendlyName) == name;
}

bool ipv4Of(const IP_ADAPTER_UNICAST_ADDRESS &entry, sockaddr_in &address) {
  const SOCKET_ADDRESS &raw = entry.Address;
  // The length check keeps the memcpy from reading past a shorter address structure.
  if (raw.lpSockaddr == nullptr || raw.lpSockaddr->sa_family != AF_INET ||
      raw.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in)))
    return false;
  std::memcpy(&address, raw.lpSockaddr, sizeof address);
  return true;
}

}  // namespace

bool localIPv4Addresses(std::vector<LocalAddress> &addresses) {
  addresses.clear();
  const std::vector<unsigned char> list = adapterList();
  if (list.empty()) return false;
  for (const IP_ADAPTER_ADDRESSES *adapter = first(list); adapter != nullptr; adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    for (const IP_ADAPTER_UNICAST_ADDRESS *entry = adapter->FirstUnicastAddress; entry != nullptr; entry = entry->Next) {
      sockaddr_in address{};
      // Addresses whose first byte is 127, the loopback network, are skipped even on adapters not
      // typed as loopback.
      if (!ipv4Of(*entry, address) || (ntohl(address.sin_addr.s_addr) >> 24) == 127) continue;
      // Winsock sends 255.255.255.255 through one interface only; the
      // network's own broadcast address reaches the network of this one.
      const unsigned prefix = entry->OnLinkPrefixLength;
      // Prefixes 31 and 32 leave no broadcast address, and a prefix of 0 would shift by 32, which
      // C++ leaves undefined. These keep 0, so the send uses 255.255.255.255.
      const bool hasBroadcast = prefix > 0 && prefix < 31;
      const uint32_t broadcast =
          hasBroadcast ? htonl(ntohl(address.sin_addr.s_addr) | (0xFFFFFFFFu >> prefix)) : 0u;
      addresses.push_back({address.sin_addr.s_addr, static_cast<unsigned>(adapter->IfIndex), broadcast});
    }
  }
  return true;
}

unsigned interfaceIndex(const char *name) {
  if (name == nullptr || name[0] == '\0') return 0;
  const std::vector<unsigned char> list = adapterList();
  for (const IP_ADAPTER_ADDRESSES *adapter = first(list); adapter != nullptr; adapter = adapter->Next)
    if (named(*adapter, name)) return static_cast<unsigned>(adapter->IfIndex);
  return 0;
}

// Gives the first IPv4 address of the first adapter matching `name`, with its index. It returns
// false, leaving both outputs untouched, when no adapter matches or when the first match has no
// IPv4 address; later matches are not looked at.
bool interfaceAddress(const char *name, uint32_t &address, unsigned &index) {
  if (name == nullptr || name[0] == '\0') return false;
  const std::vector<unsigned char> list = adapterList();
  for (const IP_ADAPTER_ADDRESSES *adapter = first(list); adapter != nullptr; adapter = adapter->Next) {
    if (!named(*adapter, name)) continue;
    for (const IP_ADAPTER_UNICAST_ADDRESS *entry = adapter->FirstUnicastAddress; entry != nullptr; entry = entry->Next) {
      sockaddr_in found{};
      if (!ipv4Of(*entry, found)) continue;
      address = found.sin_addr.s_addr;
      index = static_cast<unsigned>(adapter->IfIndex);
      return true;
    }
    return false;
  }
  return false;
}

}  // namespace lanrpc::platform
