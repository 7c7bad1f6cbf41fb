// While any dialog is open the page behind it does not scroll.
let count = 0;
const CLASS = "scroll-locked";

export function lockScroll(): void {
  count += 1;
  if (count === 1) {
    document.body.classList.add(CLASS);
    document.querySelectorAll(".content").forEach((el) => el.classList.add(CLASS));
  }
}

export function unlockScroll(): void {
  count = Math.max(0, count - 1);
  if (count === 0) document.querySelectorAll(`.${CLASS}`).forEach((el) => el.classList.remove(CLASS));
}

export function scrollLockCount(): number {
  return count;
}
