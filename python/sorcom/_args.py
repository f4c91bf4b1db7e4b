"""Checks of the arguments callers pass, made before anything reaches the library: a
clear TypeError or ValueError for a value the library cannot take, so the library's
state is never touched by bad input."""

import operator
import os


def number(value, what, low, high):
    """An integer in low..high (bools are refused: they are flags, not numbers)."""
    if isinstance(value, bool):
        raise TypeError(f"{what} must be an integer, not a bool")
    try:
        n = operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an integer, not {type(value).__name__}") from None
    if not low <= n <= high:
        raise ValueError(f"{what} must be {low} to {high}, not {n}")
    return n


def flag(value):
    return 1 if value else 0


def path(value, what="path"):
    """A file name as the library takes it: bytes without NUL, from str, bytes or a
    path-like object."""
    try:
        raw = os.fsencode(os.fspath(value))
    except TypeError:
        raise TypeError(
            f"{what} must be a str, bytes or os.PathLike, not {type(value).__name__}"
        ) from None
    if not raw:
        raise ValueError(f"{what} must not be empty")
    if b"\0" in raw:
        raise ValueError(f"{what} must not contain a NUL character")
    return raw
