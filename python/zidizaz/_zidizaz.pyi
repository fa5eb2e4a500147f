# SPDX-License-Identifier: BSD-2-Clause
"""Types of the compiled half of the zidizaz package (see zidizaz.__doc__)."""

from types import TracebackType
from typing import Literal, Optional, Sequence, Tuple, Type, TypeVar, Union, overload

import numpy
import numpy.typing

__version__: str

STRENGTH_MIN: int
STRENGTH_MAX: int
STRENGTH_DEFAULT: int
THRESHOLD_MIN: int
THRESHOLD_MAX: int
THRESHOLD_DEFAULT: int
MODE_MIN: int
MODE_MAX: int
MODE_DEFAULT: int
MAX_THREADS: int
MAX_FRAME_SIDE: int
DEFAULT_MAX_WIDTH: int
DEFAULT_MAX_HEIGHT: int
MIN_BIT_DEPTH: int
MAX_BIT_DEPTH: int

# A plane: uint8 for 8 bits, uint16 for 9 to 16 bits. The result has the
# planes' own dtype.
_Plane = TypeVar("_Plane", numpy.typing.NDArray[numpy.uint8], numpy.typing.NDArray[numpy.uint16])

_Chroma = Literal["420", "422", "411", "444"]
_Range = Literal["limited", "full"]

def best_isa() -> str:
    """The instruction-set level isa="best" runs at on this machine, e.g. "avx2"."""

def isa_names() -> Tuple[str, ...]:
    """The names isa takes, "best" first, then every level from "reference" up."""

class Filter:
    """One library context, reused for every frame (see help(zidizaz.Filter))."""

    def __init__(self, max_width: int = ..., max_height: int = ..., threads: int = 0, isa: str = "best") -> None: ...
    @overload
    def filter(
        self,
        y: _Plane,
        u: None = None,
        v: None = None,
        *,
        chroma: Literal["mono"],
        bit_depth: int = 8,
        range: _Range = "limited",
        strength: int = ...,
        threshold: int = ...,
        mode: int = ...,
        high_band: bool = False,
        out: Optional[_Plane] = None,
    ) -> _Plane:
        """Filters one frame of luma alone; returns the filtered y plane (or out)."""
    @overload
    def filter(
        self,
        y: _Plane,
        u: _Plane,
        v: _Plane,
        *,
        chroma: _Chroma = "420",
        bit_depth: int = 8,
        range: _Range = "limited",
        strength: int = ...,
        threshold: int = ...,
        mode: int = ...,
        high_band: bool = False,
        out: Optional[Union[Tuple[_Plane, _Plane, _Plane], Sequence[_Plane]]] = None,
    ) -> Tuple[_Plane, _Plane, _Plane]:
        """Filters one frame; returns the filtered planes (y, u, v) (or out's)."""
    def reserve(self, width: int, height: int) -> None:
        """Grows the Filter's memory to hold width x height frames."""
    def close(self) -> None:
        """Gives the Filter's memory and threads back."""
    @property
    def closed(self) -> bool: ...
    @property
    def isa(self) -> str: ...
    @property
    def threads(self) -> int: ...
    def __enter__(self) -> "Filter": ...
    def __exit__(
        self,
        exc_type: Optional[Type[BaseException]],
        exc: Optional[BaseException],
        traceback: Optional[TracebackType],
    ) -> None: ...

@overload
def filter(
    y: _Plane,
    u: None = None,
    v: None = None,
    *,
    chroma: Literal["mono"],
    bit_depth: int = 8,
    range: _Range = "limited",
    strength: int = ...,
    threshold: int = ...,
    mode: int = ...,
    high_band: bool = False,
    out: Optional[_Plane] = None,
    threads: int = 0,
    isa: str = "best",
) -> _Plane:
    """Filters one frame of luma alone with a context made for it."""
@overload
def filter(
    y: _Plane,
    u: _Plane,
    v: _Plane,
    *,
    chroma: _Chroma = "420",
    bit_depth: int = 8,
    range: _Range = "limited",
    strength: int = ...,
    threshold: int = ...,
    mode: int = ...,
    high_band: bool = False,
    out: Optional[Union[Tuple[_Plane, _Plane, _Plane], Sequence[_Plane]]] = None,
    threads: int = 0,
    isa: str = "best",
) -> Tuple[_Plane, _Plane, _Plane]:
    """Filters one frame with a context made for it and given back at once."""
