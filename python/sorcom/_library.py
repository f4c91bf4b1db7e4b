"""Finding and loading libsorcom.so.1, and the C prototype of every function the package
calls, declared once here.

Where the library is taken from, first match wins:
  1. $SORCOM_LIBRARY, the path of the shared object (when set, nothing else is tried);
  2. next to the package: sorcom/libsorcom.so.1 (a build tree links it there), then the
     place the installation recorded (sorcom/_installed.py, relative to the package);
  3. the system's loader (LD_LIBRARY_PATH, the ld.so cache).
The library is loaded at the first call that needs it, not at import.
"""

import ctypes
import os
import threading

from .errors import LibraryNotFoundError

SONAME = "libsorcom.so.1"

c_int16 = ctypes.c_int16
c_uint16 = ctypes.c_uint16
c_uint32 = ctypes.c_uint32
c_int = ctypes.c_int
c_size_t = ctypes.c_size_t
c_int64 = ctypes.c_int64
c_char_p = ctypes.c_char_p
c_void_p = ctypes.c_void_p
c_intptr = ctypes.c_ssize_t  # intptr_t
P_char = ctypes.POINTER(ctypes.c_char)
P_int16 = ctypes.POINTER(c_int16)
P_uint32 = ctypes.POINTER(c_uint32)


class VersionInfo(ctypes.Structure):
    _fields_ = [("bytes", ctypes.c_uint8 * 6)]


# The callback types of host.h.
WINDOW_PROC = ctypes.CFUNCTYPE(c_intptr, c_uint16, c_uint16, c_uint16, c_intptr, c_void_p)
MESSAGE_BOX_HANDLER = ctypes.CFUNCTYPE(
    c_int, c_uint16, c_char_p, c_char_p, ctypes.c_uint, ctypes.c_uint, c_void_p
)
OPEN_FILE_HANDLER = ctypes.CFUNCTYPE(
    c_int, c_uint16, c_char_p, c_char_p, c_char_p, c_char_p, P_char, c_size_t, c_void_p
)

# name: (result type, argument types). Records and paths go in as bytes (c_char_p);
# buffers the library fills are ctypes character arrays.
_BANK_KINDS = ("PROGRAM", "KEYMAP", "SAMPLEHDR")
PROTOTYPES = {
    # Library frame and connection
    "SORCOMSETOWNER": (c_int16, [c_int16, c_uint16]),
    "SORCOMGETREFERENCECOUNT": (c_int16, []),
    "SORCOMGETSORVELLOSYNTHCOUNT": (c_uint16, []),
    "SORCOMGETSYNTHNAME": (None, [c_int16, P_char]),
    "SORCOMGETCURRENTBANKNAME": (c_int16, [c_int16, P_char, c_int16]),
    "SORCOMHALTALLPROCESSES": (c_int16, []),
    # Reports
    "SORCOMREPORTVERSIONINFO": (VersionInfo, [c_int16]),
    "SORCOMREPORTCONFIGURATION": (c_int16, [c_int16, P_uint32, P_uint32]),
    "SORCOMREPORTFREEMEMORY": (c_int16, [c_int16, P_uint32, P_uint32]),
    # Controls
    "SORCOMSETSYNTHVOLUME": (None, [c_int16, c_int16]),
    "SORCOMGETSYNTHVOLUME": (c_int16, [c_int16]),
    "SORCOMSETTUNING": (None, [c_int16, c_int16, c_int16]),
    "SORCOMGETTUNING": (c_int16, [c_int16, c_int16]),
    "SORCOMSENDPROGRAMCHANGE": (None, [c_int16, c_int16, c_int16]),
    "SORCOMSETREVERBLEVEL": (None, [c_int16, c_int16, c_int16]),
    "SORCOMSETREVERBPRESET": (None, [c_int16, c_int16]),
    "SORCOMGETREVERBPRESET": (c_int16, [c_int16]),
    "SORCOMSETCHORUSLEVEL": (None, [c_int16, c_int16, c_int16]),
    "SORCOMSETCHORUSPRESET": (None, [c_int16, c_int16]),
    "SORCOMGETCHORUSPRESET": (c_int16, [c_int16]),
    "SORCOMSETDAUGHTERBOARDFXPRESET": (None, [c_int16, c_int16]),
    "SORCOMSETDAUGHTERBOARDREVERBLEVEL": (None, [c_int16, c_int16]),
    "SORCOMSETDAUGHTERBOARDREVERBPRESET": (None, [c_int16, c_int16]),
    "SORCOMGETDAUGHTERBOARDREVERBPRESET": (c_int16, [c_int16]),
    "SORCOMSETDAUGHTERBOARDCHORUSLEVEL": (None, [c_int16, c_int16]),
    "SORCOMSETDAUGHTERBOARDCHORUSPRESET": (None, [c_int16, c_int16]),
    "SORCOMGETDAUGHTERBOARDCHORUSPRESET": (c_int16, [c_int16]),
    "SORCOMSELECTAUDITIONINPUT": (c_int16, [c_int16]),
    "SORCOMSELECTAUDITIONOUTPUT": (None, [c_int16]),
    "SORCOMENABLEAUDITION": (c_int16, [c_int16]),
    "SORCOMSETRECHANNELIZECHANNEL": (c_int16, [c_int16]),
    # The synth's own answers
    "SORCOMGETSAMPLENAME": (None, [c_int16, c_int16, P_char]),
    # Bank items
    "SORCOMISSAMPLEDIRTY": (c_int16, [c_int16, c_int16]),
    "SORCOMISPROGRAMDIRTY": (c_int16, [c_int16, c_int16]),
    "SORCOMISKEYMAPDIRTY": (c_int16, [c_int16, c_int16]),
    "SORCOMFINDUNUSEDKEYMAPSLOTINSYNTHBANK": (c_int16, [c_int16, c_int16, P_int16]),
    "SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK": (c_int16, [c_int16, c_int16, P_int16]),
    "SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK": (c_int16, [c_int16, c_int16, P_int16]),
    "SORCOMFINDUNUSEDSAMPLESLOTINSCRATCHBANK": (c_int16, [c_int16, c_int16, P_int16]),
    "SORCOMDELETESAMPLEINSYNTHBANK": (c_int16, [c_int16, c_int16]),
    "SORCOMDELETESAMPLEINSCRATCHBANK": (c_int16, [c_int16, c_int16]),
    "SORCOMINSERTALIASINSYNTHBANK": (c_int16, [c_int16, c_char_p]),
    "SORCOMINSERTALIASINSCRATCHBANK": (c_int16, [c_int16, c_char_p]),
    "SORCOMRESETSCRATCHBANK": (None, [c_int16]),
    "SORCOMISSYNTHBANKDIRTY": (c_int16, [c_int16]),
    "SORCOMISSCRATCHBANKDIRTY": (c_int16, [c_int16]),
    "SORCOMUNDOACTIONWASPERFORMED": (None, [c_int16]),
    "SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK": (None, [c_int16]),
    "SORCOMISSAMPLEANALIASINSYNTH": (c_int16, [c_int16, c_int16, P_int16]),
    "SORCOMISSAMPLEANALIASINSCRATCHBANK": (c_int16, [c_int16, c_int16, P_int16]),
    "SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK": (c_int16, [c_int16, c_int16]),
    "SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK": (c_int16, [c_int16, c_int16]),
    "SORCOMGETSAMPLEUSAGECOUNTINSYNTHBANK": (c_int16, [c_int16, c_int16]),
    "SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK": (c_int16, [c_int16, c_int16]),
    # Sample information
    "SORCOMGETSAMPLEFILENAMEINSYNTH": (c_int16, [c_int16, c_int16, P_char, c_int16]),
    "SORCOMGETSAMPLEFILENAMEINSCRATCHBANK": (c_int16, [c_int16, c_int16, P_char, c_int16]),
    "SORCOMGETSAMPLERATEOFSAMPLEINSYNTH": (c_uint32, [c_int16, c_int16]),
    "SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK": (c_uint32, [c_int16, c_int16]),
    "SORCOMGETRESOLUTIONOFSAMPLEINSYNTH": (ctypes.c_uint8, [c_int16, c_int16]),
    "SORCOMGETRESOLUTIONOFSAMPLEINSCRATCHBANK": (ctypes.c_uint8, [c_int16, c_int16]),
    "SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH": (c_uint32, [c_int16, c_int16]),
    "SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSCRATCHBANK": (c_uint32, [c_int16, c_int16]),
    # Copies
    "SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK": (c_int16, [c_int16, c_int16]),
    "SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK": (c_int16, [c_int16, c_int16]),
    "SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK": (
        c_int16,
        [c_int16, c_int16, c_char_p, c_int16, c_int16],
    ),
    "SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH": (
        c_int16,
        [c_int16, c_int16, c_int16, c_char_p, c_int16],
    ),
    # Samples
    "SORCOMISSAMPLEDOWNLOADABLE": (c_int16, [c_int16, c_char_p, P_int16]),
    "SORCOMSENDWAVTOSAMPLESLOT": (c_int16, [c_int16, c_char_p, c_int16, c_int16, c_int16, c_int16]),
    "SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK": (
        c_int16,
        [c_int16, c_char_p, c_int16, c_int16, c_int16, c_int16],
    ),
    "SORCOMLOADSAMPLEFILE": (
        c_int16,
        [c_int16, c_char_p, c_int16, c_int16, c_int16, c_int16, P_uint32, P_uint32],
    ),
    # Bank files, reset and sync, SYX
    "SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK": (c_int16, [c_int16, c_char_p]),
    "SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE": (c_int16, [c_int16, c_char_p, c_int16]),
    "SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE": (c_int16, [c_int16, c_char_p, c_int16]),
    "SORCOMRESETSYNTH": (None, [c_int16]),
    "SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK": (c_int16, [c_int16, c_char_p]),
    "SORCOMGETALLDATABASEINFO": (None, [c_int16]),
    "SORCOMSYNCSYNTHBANKDATA": (c_int16, [c_int16]),
    "SORCOMCREATESYXFILEOFCURRENTBANK": (c_int16, [c_int16, c_char_p]),
    # host.h: windows, messages, prompts, clients, texts, backend
    "SorcomCreateWindow": (c_uint16, [WINDOW_PROC, c_void_p]),
    "SorcomDestroyWindow": (None, [c_uint16]),
    "SorcomRegisterWindowMessage": (c_uint16, [c_char_p]),
    "SorcomSetMessageBoxHandler": (None, [MESSAGE_BOX_HANDLER, c_void_p]),
    "SorcomSetOpenFileHandler": (None, [OPEN_FILE_HANDLER, c_void_p]),
    "SorcomAttachClient": (c_int, []),
    "SorcomDetachClient": (c_int, []),
    "SorcomResultText": (c_char_p, [c_int]),
    "SorcomGetMidiBackendName": (c_int, [P_char]),
    # emulator.h: the emulated synths (violations, memory files, settings, pacing)
    "SorcomEmuGetViolationCount": (c_int, [c_int]),
    "SorcomEmuGetViolations": (c_size_t, [c_int, P_char, c_size_t]),
    "SorcomEmuClearViolations": (c_int, [c_int]),
    "SorcomEmuSaveState": (c_int, [c_int, c_char_p]),
    "SorcomEmuLoadState": (c_int, [c_int, c_char_p]),
    "SorcomEmuSetConfiguration": (c_int, [c_int, c_uint32, c_uint32]),
    "SorcomEmuSetMemorySizes": (c_int, [c_int, c_uint32, c_uint32]),
    "SorcomEmuClearMemory": (c_int, [c_int]),
    "SorcomEmuGetSampleData": (c_int64, [c_int, c_uint16, P_char, c_size_t]),
    "SorcomVirtualSetWirePacing": (None, [c_int]),
}
for _kind in _BANK_KINDS:
    for _side in ("INSYNTHBANK", "INSCRATCHBANK"):
        PROTOTYPES[f"SORCOMGETSIZEOF{_kind}{_side}"] = (c_int16, [c_int16, c_int16])
        PROTOTYPES[f"SORCOMGET{_kind}{_side}"] = (c_int16, [c_int16, P_char, c_int16])
        PROTOTYPES[f"SORCOMDELETE{_kind}{_side}"] = (c_int16, [c_int16, c_int16])
        PROTOTYPES[f"SORCOMINSERT{_kind}{_side}"] = (c_int16, [c_int16, c_char_p, c_int16])
for _kind in ("PROGRAM", "KEYMAP", "SAMPLE"):
    for _side in ("INSYNTH", "INSCRATCHBANK"):
        PROTOTYPES[f"SORCOMGET{_kind}NAMESANDIDS{_side}"] = (c_int16, [c_int16, P_char])

_lock = threading.Lock()
_lib = None
_loaded_from = None


def _candidates():
    """(how it was found, path) pairs to try, in order."""
    chosen = os.environ.get("SORCOM_LIBRARY")
    if chosen:
        return [("$SORCOM_LIBRARY", chosen)]
    here = os.path.dirname(os.path.abspath(__file__))
    found = [("next to the package", os.path.join(here, SONAME))]
    try:
        from . import _installed  # written by the installation

        found.append(
            ("the installed library", os.path.normpath(os.path.join(here, _installed.LIBRARY)))
        )
    except ImportError:
        pass
    found.append(("the system's loader", SONAME))
    return found


def _declare(lib):
    for name, (restype, argtypes) in PROTOTYPES.items():
        try:
            fn = getattr(lib, name)
        except AttributeError:
            raise LibraryNotFoundError(
                f"{_loaded_from} has no function {name}: it is not a libsorcom.so.1 of this"
                " package's version"
            ) from None
        fn.restype = restype
        fn.argtypes = argtypes


def load():
    """The loaded library with every prototype declared; LibraryNotFoundError when it
    cannot be loaded."""
    global _lib, _loaded_from
    if _lib is not None:
        return _lib
    with _lock:
        if _lib is not None:
            return _lib
        tried = []
        for how, path in _candidates():
            if how != "the system's loader" and not os.path.exists(path):
                tried.append(f"{path} ({how}): no such file")
                continue
            try:
                lib = ctypes.CDLL(path)
            except OSError as e:
                tried.append(f"{path} ({how}): {e}")
                if how == "$SORCOM_LIBRARY":
                    break
                continue
            _loaded_from = path
            _declare(lib)
            _lib = lib
            return _lib
        raise LibraryNotFoundError(
            "libsorcom.so.1 could not be loaded; tried " + "; ".join(tried)
        )


def loaded_from():
    """The path the library was loaded from (None before it is loaded)."""
    return _loaded_from
