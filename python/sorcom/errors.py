"""The exceptions of the package: every failure of the library is a sorcom.Error that
carries the library's result code and the library's own text for it.

The subclasses group the result codes by family, so a caller can catch one family:
BadIndexError (114, 115), SampleError (5-13 and 140: loading, downloads, transfers),
BankFileError (112, 116-118) and ItemError (134-139). A failure the library reports
without a code (an item that is not there, a record that was refused before it was
sent) is the family's exception with `code` None. Bad arguments are Python's own
TypeError and ValueError, raised before anything reaches the library.
"""

__all__ = [
    "Error",
    "BadIndexError",
    "SampleError",
    "BankFileError",
    "ItemError",
    "LibraryNotFoundError",
]


class Error(Exception):
    """A failure of the library: `code` is its result code (None where it gives none),
    `text` the library's text for it, `operation` what was asked."""

    def __init__(self, code, text, operation=None):
        self.code = code
        self.text = text
        self.operation = operation
        super().__init__(code, text, operation)

    def __str__(self):
        head = f"{self.operation}: " if self.operation else ""
        tail = f" (result {self.code})" if self.code is not None else ""
        return f"{head}{self.text}{tail}"


class BadIndexError(Error):
    """The synth or scratch bank index is not one the library has (114, 115)."""


class SampleError(Error):
    """A WAV file could not be loaded, downloaded or transferred (5-13, 140)."""


class BankFileError(Error):
    """A bank file could not be read or written (112, 116-118)."""


class ItemError(Error):
    """A program, keymap or sample header is missing or was refused (134-139)."""


class LibraryNotFoundError(Error):
    """libsorcom.so.1 could not be loaded: `text` says where it was looked for."""

    def __init__(self, text):
        super().__init__(None, text, "loading libsorcom.so.1")


def family(code):
    """The exception class of a result code."""
    if code in (114, 115):
        return BadIndexError
    if code in (112, 116, 117, 118):
        return BankFileError
    if 134 <= code <= 139:
        return ItemError
    if 5 <= code <= 13 or code == 140:
        return SampleError
    return Error
