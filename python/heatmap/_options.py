"""Keyword options as the (long option name, text) pairs that heatmap::setOption applies.

Each keyword is named after the program's long option (dashes become underscores); the text is
what the command line would give it, so that the library checks every value with the
program's words. Types are checked here: a value of the wrong type is a TypeError, a value
of the right type that the program refuses a ValueError (heatmap.OptionError).
"""

import numbers
import os

# Other spellings, as matplotlib's users write them.
_ALIASES = {"cmap": "colormap", "vmin": "min", "vmax": "max"}


def _flag(key, value):
    if not isinstance(value, bool) and type(value).__name__ not in ("bool_", "bool"):  # numpy 1, numpy 2
        raise TypeError(f"{key}= takes True or False, not {value!r}")
    return "" if value else None


def _number(key, value):
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{key}= takes a number, not {value!r}")
    if isinstance(value, numbers.Integral):
        return str(int(value))
    # repr is the shortest text that reads back as the same double.
    return repr(float(value))


def _integer(key, value):
    if isinstance(value, str):
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{key}= takes a whole number, not {value!r}")
    return str(int(value))


def _text(key, value):
    if not isinstance(value, str):
        raise TypeError(f"{key}= takes a str, not {value!r}")
    return value


def _path(key, value):
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise TypeError(f"{key}= takes a file name, not {value!r}")
    return os.fsencode(value)


def _box(key, value):
    if isinstance(value, str):
        return value
    if (not isinstance(value, (tuple, list)) or len(value) != 2
            or not all(isinstance(side, numbers.Integral) and not isinstance(side, bool) for side in value)):
        raise TypeError(f"{key}= takes (width, height) or 'WxH', not {value!r}")
    return f"{int(value[0])}x{int(value[1])}"


def _color(key, value):
    if isinstance(value, str):
        return value[1:] if value.startswith("#") else value
    if (not isinstance(value, (tuple, list)) or len(value) != 3
            or not all(isinstance(level, numbers.Integral) and not isinstance(level, bool) for level in value)):
        raise TypeError(f"{key}= takes 'RRGGBB' or (red, green, blue), not {value!r}")
    if not all(0 <= level <= 255 for level in value):
        raise ValueError(f"{key}= takes levels from 0 to 255, not {tuple(value)!r}")
    return "%02x%02x%02x" % tuple(int(level) for level in value)


def _labels(key, value):
    """A mode (True for auto, 'auto', 'all', 'none', or every N-th as a number)."""
    if isinstance(value, bool) or type(value).__name__ == "bool_":
        return "" if key == "labels" and value else ("auto" if value else None)
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, str):
        return value
    raise TypeError(f"{key}= takes True, 'auto', 'all', 'none', a number or (for one axis) names, not {value!r}")


def _format_or_flag(key, value):
    if isinstance(value, bool) or type(value).__name__ == "bool_":
        return "" if value else None
    return _text(key, value)


def _color_or_flag(key, value):
    if isinstance(value, bool) or type(value).__name__ == "bool_":
        return "" if value else None
    return _color(key, value)


def is_names(value):
    """Whether an axis's labels are given as names (a list, a tuple, a pandas Index...)."""
    return not isinstance(value, (str, bytes, bool, numbers.Number)) and hasattr(value, "__iter__")


# keyword: (long option, how its value becomes text)
_OPTIONS = {
    "colormap": ("colormap", _text),
    "reverse": ("reverse", _flag),
    "min": ("min", _number),
    "max": ("max", _number),
    "clip": ("clip", _number),
    "center": ("center", _number),
    "log": ("log", _flag),
    "missing_color": ("missing-color", _color),
    "scale": ("scale", _integer),
    "fit": ("fit", _box),
    "reduce": ("reduce", _text),
    "origin": ("origin", _text),
    "transpose": ("transpose", _flag),
    "colorbar": ("colorbar", _flag),
    "colorbar_label": ("colorbar-label", _text),
    "title": ("title", _text),
    "font": ("font", _path),
    "threads": ("threads", _integer),
    "format": ("format", _text),
    "labels": ("labels", _labels),
    "row_labels": ("row-labels", _labels),
    "column_labels": ("column-labels", _labels),
    "annotate": ("annotate", _format_or_flag),
    "grid": ("grid", _color_or_flag),
}


def option_pairs(function, keywords, allowed=None):
    """The (long name, text) pairs of keywords, for the call named function.

    allowed, where given, is the set of keywords the call takes (render has no format=).
    A keyword whose value is None is left out, as if it were not given.
    """
    pairs = []
    given = {}
    for key, value in keywords.items():
        name = _ALIASES.get(key, key)
        if name not in _OPTIONS or (allowed is not None and name not in allowed):
            raise TypeError(f"{function}() got an unexpected keyword argument {key!r}")
        if name in given:
            raise TypeError(f"{function}() got both {given[name]}= and {key}=, which are the same option")
        given[name] = key
        if value is None:
            continue
        option, as_text = _OPTIONS[name]
        if name in ("row_labels", "column_labels") and is_names(value):
            # Names for the axis: shown as many as fit, unless labels= says otherwise.
            pairs.append(("row-names" if name == "row_labels" else "column-names", [str(v) for v in value]))
            value = "auto"
        text = as_text(key, value)
        if text is None:
            continue
        if ("\0" if isinstance(text, str) else b"\0") in text:
            raise ValueError(f"{key}= holds a NUL character")
        pairs.append((option, text))
    return pairs


RENDER_OPTIONS = frozenset(name for name in _OPTIONS if name != "format")
