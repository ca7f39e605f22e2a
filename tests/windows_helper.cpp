// A small Windows program the end-to-end tests run beside the converter under
// Wine, to do what only a Windows program can: hold a file open without sharing,
// make reparse points, and name files with any UTF-16 units.
//   hold FILE              open FILE with no sharing, print "ready", wait for stdin to close
//   symlink LINK TARGET    make a symbolic link (to a directory if TARGET is one)
//   junction LINK TARGET   make a junction (a mount point) to the directory TARGET
//   create DIR HEX TEXT    create DIR\NAME with content TEXT, NAME given as UTF-16 units in hex
//   resources EXE          print the version texts of EXE as NAME=VALUE lines, the
//                          sizes of its icon as "Icon sizes: 16 32 ...", then
//                          "Manifest:" and its application manifest
//   run-verb KEY [FOLDER]  run the command of a right-click entry on FOLDER (by
//                          default the working folder) as Explorer does: the
//                          default value of KEY (HKCU\... or HKLM\...\command)
//                          with the folder for %V, in a console of its own; print
//                          the command line run, wait until it has ended and
//                          return its exit status
//   start no-window EXE    run EXE in the working folder in a console of its
//                          own without a window (CREATE_NO_WINDOW); wait until
//                          it has ended and return its exit status
//   rename FROM TO         rename FROM to TO (MoveFileW); its error if refused
//   cwd-of NAME            print the current folder of the running process
//                          whose executable is NAME, as its PEB holds it
//   shortcut LINK TARGET   save a shell link LINK to TARGET as the shell writes
//                          one (IShellLinkW::SetPath, IPersistFile::Save)
//   clear REPORT           in the console it runs in: write 200 record lines,
//                          clear it as the end screen does (io::clear_own_window),
//                          then write to the file REPORT the output mode before
//                          and after, the lines of the console's buffer that
//                          hold any text, and the cursor's place
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>
#include <winioctl.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "io/console.h"

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "%s failed: error %lu\n", what, ::GetLastError());
  return 1;
}

int hold(const wchar_t* file) {
  HANDLE handle = ::CreateFileW(file, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  DWORD n = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &n, nullptr);
  char byte;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &n, nullptr) && n > 0) {
  }
  ::CloseHandle(handle);
  return 0;
}

int symlink(const wchar_t* link, const wchar_t* target) {
  DWORD attributes = ::GetFileAttributesW(target);
  DWORD flags = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    ? SYMBOLIC_LINK_FLAG_DIRECTORY
                    : 0;
  if (!::CreateSymbolicLinkW(link, target, flags)) return fail("CreateSymbolicLinkW");
  return 0;
}

// The layout of a mount-point reparse buffer (ntifs.h, not in the user headers).
struct MountPointBuffer {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
  wchar_t path[1024];
};

int junction(const wchar_t* link, const wchar_t* target) {
  wchar_t full[MAX_PATH];
  if (!::GetFullPathNameW(target, MAX_PATH, full, nullptr)) return fail("GetFullPathNameW");
  std::wstring substitute = std::wstring(L"\\??\\") + full;
  if (!::CreateDirectoryW(link, nullptr)) return fail("CreateDirectoryW");
  HANDLE handle = ::CreateFileW(link, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  MountPointBuffer buffer{};
  buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
  auto bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  buffer.substitute_length = bytes;
  buffer.print_offset = static_cast<WORD>(bytes + sizeof(wchar_t));
  std::memcpy(buffer.path, substitute.c_str(), bytes + sizeof(wchar_t));
  buffer.path[substitute.size() + 1] = 0;  // an empty print name
  buffer.data_length = static_cast<WORD>(8 + bytes + 2 * sizeof(wchar_t));
  DWORD returned = 0;
  BOOL ok = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, &buffer, 8 + buffer.data_length, nullptr, 0,
                              &returned, nullptr);
  ::CloseHandle(handle);
  if (!ok) return fail("DeviceIoControl");
  return 0;
}

int create(const wchar_t* dir, const wchar_t* hex, const wchar_t* text) {
  std::wstring path = std::wstring(dir) + L"\\";
  for (size_t i = 0; i + 4 <= std::wcslen(hex); i += 4) {
    path += static_cast<wchar_t>(std::wcstoul(std::wstring(hex + i, 4).c_str(), nullptr, 16));
  }
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  std::string content;
  for (const wchar_t* c = text; *c; ++c) content += static_cast<char>(*c);  // ASCII content
  content += "\n";
  DWORD written = 0;
  BOOL ok = ::WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  ::CloseHandle(handle);
  return ok ? 0 : fail("WriteFile");
}

void print(const std::string& text) {
  DWORD n = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

std::string utf8(const wchar_t* text) {
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

int resources(const wchar_t* exe) {
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeW(exe, &ignored);
  if (size == 0) return fail("GetFileVersionInfoSizeW");
  std::vector<char> info(size);
  if (!::GetFileVersionInfoW(exe, 0, size, info.data())) return fail("GetFileVersionInfoW");
  WORD* translation = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < 2 * sizeof(WORD)) {
    return fail("VerQueryValueW Translation");
  }
  wchar_t block[64];
  std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  for (const wchar_t* name :
       {L"FileVersion", L"ProductVersion", L"OriginalFilename", L"ProductName", L"FileDescription"}) {
    wchar_t* value = nullptr;
    if (!::VerQueryValueW(info.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&value),
                          &length)) {
      return fail("VerQueryValueW");
    }
    print(utf8(name) + "=" + utf8(value) + "\n");
  }
  HMODULE module = ::LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return fail("LoadLibraryExW");
  // The icon group: a count, then 14 bytes an image, whose own icon resource must be there too.
  HRSRC group = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  const unsigned char* icons = group ? static_cast<const unsigned char*>(::LockResource(::LoadResource(module, group)))
                                     : nullptr;
  std::string sizes = "Icon sizes:";
  for (int i = 0; icons && i < icons[4] + 256 * icons[5]; ++i) {
    const unsigned char* entry = icons + 6 + 14 * i;
    int id = entry[12] + 256 * entry[13];
    if (!::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3))) return fail("FindResourceW RT_ICON");
    sizes += " " + std::to_string(entry[0] == 0 ? 256 : entry[0]);
  }
  print(sizes + "\n");
  HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  if (!resource) return fail("FindResourceW");
  HGLOBAL loaded = ::LoadResource(module, resource);
  const char* manifest = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
  if (!manifest) return fail("LoadResource");
  print("Manifest:\n" + std::string(manifest, ::SizeofResource(module, resource)));
  return 0;
}

// Starts a command line with these creation flags, waits for its end and gives its exit code.
int run_to_its_end(std::wstring command, DWORD flags) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                        &process)) {
    return fail("CreateProcessW");
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

int run_verb(const std::wstring& key, std::wstring folder) {
  HKEY root = key.starts_with(L"HKLM\\") ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  std::wstring subkey = key.substr(5);
  wchar_t value[4096];
  DWORD size = sizeof value;
  if (::RegGetValueW(root, subkey.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
    return fail("RegGetValueW");
  }
  if (folder.empty()) {
    wchar_t current[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, current);
    folder = current;
  }
  std::wstring command = value;
  for (size_t at; (at = command.find(L"%V")) != std::wstring::npos;) command.replace(at, 2, folder);
  print("Command line: " + utf8(command.c_str()) + "\n");
  return run_to_its_end(command, CREATE_NEW_CONSOLE);
}

int start_without_window(const std::wstring& exe) { return run_to_its_end(L"\"" + exe + L"\"", CREATE_NO_WINDOW); }

// The current folder in another process's parameters (64-bit layout:
// PEB.ProcessParameters at 0x20, its CurrentDirectory.DosPath at 0x38).
int cwd_of(const std::wstring& name) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return fail("CreateToolhelp32Snapshot");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD pid = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) pid = entry.th32ProcessID;
  }
  ::CloseHandle(snapshot);
  if (pid == 0) return fail("no such process");
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return fail("OpenProcess");
  using Query = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic{};
  ULONG size = 0;
  if (!query || query(process, 0, &basic, sizeof basic, &size) != 0) return fail("NtQueryInformationProcess");
  auto peb = reinterpret_cast<const char*>(basic.PebBaseAddress);
  const char* parameters = nullptr;
  struct {
    USHORT length, maximum;
    ULONG pad;
    const wchar_t* buffer;
  } dos_path{};
  SIZE_T read = 0;
  if (!::ReadProcessMemory(process, peb + 0x20, &parameters, sizeof parameters, &read) ||
      !::ReadProcessMemory(process, parameters + 0x38, &dos_path, sizeof dos_path, &read)) {
    return fail("ReadProcessMemory");
  }
  std::wstring path(dos_path.length / sizeof(wchar_t), L'\0');
  if (!::ReadProcessMemory(process, dos_path.buffer, path.data(), dos_path.length, &read)) return fail("ReadProcessMemory");
  ::CloseHandle(process);
  print(utf8(path.c_str()) + "\n");
  return 0;
}

// Microsoft's "Shell Links" (Windows Shell): CoCreateInstance(CLSID_ShellLink),
// SetPath, then the link's IPersistFile saves it.
int shortcut(const wchar_t* link, const wchar_t* target) {
  if (FAILED(::CoInitialize(nullptr))) return fail("CoInitialize");
  IShellLinkW* shell_link = nullptr;
  HRESULT result = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&shell_link));
  if (SUCCEEDED(result)) result = shell_link->SetPath(target);
  IPersistFile* file = nullptr;
  if (SUCCEEDED(result)) result = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(result)) result = file->Save(link, TRUE);
  if (file) file->Release();
  if (shell_link) shell_link->Release();
  ::CoUninitialize();
  if (FAILED(result)) {
    std::fprintf(stderr, "saving the shell link failed: 0x%08lx\n", static_cast<unsigned long>(result));
    return 1;
  }
  return 0;
}

// What clearing the window leaves in the console's own buffer (not what a
// terminal shows of it): its lines that hold any text, as the report's lines.
int clear(const wchar_t* report) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD before = 0, after = 0;
  if (!::GetConsoleMode(out, &before)) return fail("GetConsoleMode");
  for (int i = 0; i < 200; ++i) {
    std::wstring line = L"Reading file Lohnexport-" + std::to_wstring(i) + L"-2024.txt\n";
    DWORD written = 0;
    if (!::WriteConsoleW(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
      return fail("WriteConsoleW");
    }
  }
  converter::io::clear_own_window();
  if (!::GetConsoleMode(out, &after)) return fail("GetConsoleMode");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(out, &info)) return fail("GetConsoleScreenBufferInfo");
  char head[128];
  std::snprintf(head, sizeof head, "mode %lx %lx\ncursor %d %d\n", before, after, info.dwCursorPosition.X,
                info.dwCursorPosition.Y);
  std::string text = head;
  std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwSize.Y; ++y) {
    DWORD read = 0;
    if (!::ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read)) {
      return fail("ReadConsoleOutputCharacterW");
    }
    std::wstring shown = row.substr(0, read);
    if (shown.find_first_not_of(L' ') != std::wstring::npos) text += utf8(shown.c_str()) + "\n";
  }
  HANDLE file = ::CreateFileW(report, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail("CreateFileW");
  DWORD written = 0;
  BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok ? 0 : fail("WriteFile");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == L"hold") return hold(argv[2]);
  if (args.size() == 3 && args[0] == L"symlink") return symlink(argv[2], argv[3]);
  if (args.size() == 3 && args[0] == L"junction") return junction(argv[2], argv[3]);
  if (args.size() == 4 && args[0] == L"create") return create(argv[2], argv[3], argv[4]);
  if (args.size() == 2 && args[0] == L"resources") return resources(argv[2]);
  if (args.size() == 2 && args[0] == L"run-verb") return run_verb(args[1], L"");
  if (args.size() == 3 && args[0] == L"run-verb") return run_verb(args[1], args[2]);
  if (args.size() == 2 && args[0] == L"cwd-of") return cwd_of(args[1]);
  if (args.size() == 3 && args[0] == L"rename") return ::MoveFileW(argv[2], argv[3]) ? 0 : fail("MoveFileW");
  if (args.size() == 3 && args[0] == L"start" && args[1] == L"no-window") return start_without_window(args[2]);
  if (args.size() == 3 && args[0] == L"shortcut") return shortcut(argv[2], argv[3]);
  if (args.size() == 2 && args[0] == L"clear") return clear(argv[2]);
  std::fprintf(stderr,
               "usage: hold FILE | symlink LINK TARGET | junction LINK TARGET | create DIR HEX TEXT | resources EXE"
               " | run-verb KEY [FOLDER] | start no-window EXE | rename FROM TO | cwd-of NAME | shortcut LINK TARGET"
               " | clear REPORT\n");
  return 2;
}
