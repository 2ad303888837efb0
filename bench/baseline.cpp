// The program as a user would write it: formatted stream extraction and
// std::endl.  The benchmark's baseline.
#include <iostream>
#include <vector>

static const int NMAX = 1024;
static std::vector<int> a[NMAX];
static int n;

int main()
{
	int m, x, y;
	std::cin >> n >> m;
	for (int i = 1; i <= m; i++) {
		std::cin >> x >> y;
		a[x].push_back(y);
	}
	for (int k = 1; k <= n; k++) {
		std::cout << k << ": ";
		for (int v : a[k])
			std::cout << v << " ";
		std::cout << std::endl;
	}
	return 0;
}
